import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// Renewing the current plan: the plan, its priced periods (rows for one or two, a two-column
// grid for more) and the buy bar of the chosen period.
Column {
    id: root
    property var sheet: null
    property RenewPeriodSheetModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    spacing: 14
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 8
    readonly property real inner: width - 40

    PlanHeaderCard {
        width: root.inner
        icon: root.model ? root.model.icon : ""
        from: root.model ? root.model.accent : AppPalette.primary
        to: root.model ? root.model.accentEnd : AppPalette.accent
        name: root.model ? root.model.planName : ""
        line: root.model ? root.model.summary : ""
    }
    AppText {
        visible: root.model !== null && root.model.compact
        text: (Tr.revision, Tr.tr("plans.period.pick"))
        color: AppPalette.textSecondary
        size: 13
        font.weight: Font.DemiBold
    }
    Grid {
        width: root.inner
        columns: root.model && root.model.compact ? 2 : 1
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: root.model ? root.model.periods : []
            Rectangle {
                objectName: "period_" + modelData.period
                readonly property bool selected: modelData.selected
                width: root.model && root.model.compact ? (root.inner - 8) / 2 : root.inner
                height: 56
                radius: 12
                color: selected ? AppPalette.alpha(root.model.accent, 0.10) : AppPalette.surface
                border.width: selected ? 1.5 : 1
                border.color: selected ? root.model.accent : AppPalette.alpha(AppPalette.textSecondary, 0.18)
                AppText {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: price.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    color: AppPalette.textPrimary
                    size: 14
                    font.weight: parent.selected ? Font.Bold : Font.Normal
                    elide: Text.ElideRight
                }
                AmountText {
                    id: price
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth
                    text: modelData.price
                    pixelSize: 14
                    weight: Font.DemiBold
                    color: parent.selected ? root.model.accent : AppPalette.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.choose(modelData.period)
                }
            }
        }
    }
    BuyBar {
        objectName: "renewBuy"
        visible: root.model !== null && root.model.hasPrice
        width: root.inner
        from: root.model ? root.model.accent : AppPalette.primary
        // One deep colour: white text stays legible on the paler second colour's plans.
        to: root.model ? root.model.accent : AppPalette.primary
        price: root.model ? root.model.selectedPrice : 0
        periodLabel: root.model ? root.model.selectedLabel : ""
        busy: root.model !== null && root.model.busy
        action: function() { root.model.buy() }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store
import "StoreIcons.js" as SI

// Topping up the balance: the bonus tiers, the preset amounts with their bonus badges, the
// amount field, the bonus the typed amount earns and the button that places the order.
Column {
    id: root
    property var sheet: null
    property TopUpDialogModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 12
    spacing: 0
    readonly property real inner: width - 40

    ArcSpinner {
        visible: root.model !== null && root.model.loadingTiers
        width: 20
        height: 20
        anchors.horizontalCenter: parent.horizontalCenter
        color: AppPalette.primary
        strokeWidth: 2
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: parent.visible }
    }
    Rectangle {
        id: ladder
        objectName: "tierLadder"
        visible: root.model !== null && !root.model.loadingTiers && root.model.ladder.length > 0
        width: root.inner
        height: ladderText.implicitHeight + 20
        radius: 12
        color: AppPalette.alpha(AppPalette.textSecondary, 0.07)
        Icon { id: trend; x: 12; anchors.verticalCenter: parent.verticalCenter; icon: "\ue8e5"; size: 18; color: AppPalette.success }
        AppText {
            id: ladderText
            anchors.left: trend.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            size: 12
            color: AppPalette.textSecondary
            text: {
                Tr.revision
                if (!root.model) return ""
                var parts = []
                var rows = root.model.ladder
                for (var i = 0; i < rows.length; ++i)
                    parts.push(Tr.tr("profile.topup.ladder.tier", { amount: WidgetSources.currencySymbol + OrderFormat.money(rows[i].amount),
                                                                      pct: String(rows[i].pct) }))
                return parts.join(Tr.tr("profile.topup.ladder.sep"))
            }
        }
    }
    Item { width: 1; height: ladder.visible ? 16 : 8 }
    Grid {
        id: presets
        width: root.inner
        columns: Math.max(3, Math.min(4, Math.floor(root.inner / 110)))
        columnSpacing: 10
        rowSpacing: 10
        readonly property real cell: (width - (columns - 1) * columnSpacing) / columns
        Repeater {
            model: root.model ? root.model.presets : []
            Item {
                objectName: "preset_" + modelData.cents
                width: presets.cell
                height: presets.cell / 1.8
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: modelData.selected ? AppPalette.alpha(AppPalette.primary, 0.10) : AppPalette.alpha(AppPalette.textSecondary, 0.06)
                    border.width: modelData.selected ? 1.4 : 0.8
                    border.color: modelData.selected ? AppPalette.primary : AppPalette.primarySoft
                    AmountText {
                        anchors.centerIn: parent
                        width: implicitWidth
                        text: OrderFormat.money(modelData.cents)
                        pixelSize: 16
                        weight: Font.Bold
                        color: modelData.selected ? AppPalette.primary : AppPalette.textPrimary
                    }
                }
                Rectangle {
                    visible: modelData.bonusPct > 0
                    anchors.right: parent.right
                    anchors.rightMargin: -4
                    y: -6
                    width: badge.implicitWidth + 10
                    height: 18
                    radius: 9
                    color: AppPalette.accent
                    AppText {
                        id: badge
                        anchors.centerIn: parent
                        text: (Tr.revision, Tr.tr("profile.topup.bonus.tag", { pct: String(modelData.bonusPct) }))
                        size: 10
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.choosePreset(modelData.cents)
                }
            }
        }
    }
    Item { width: 1; height: 16 }
    AppTextField {
        id: field
        objectName: "amountField"
        width: root.inner
        label: (Tr.revision, Tr.tr("profile.topup.amount"))
        hint: (Tr.revision, Tr.tr("profile.topup.amount.hint"))
        leadingIcon: SI.wallet
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        text: root.model ? root.model.amountText : ""
        errorText: (Tr.revision, root.model && root.model.errorKey !== "" ? Tr.tr(root.model.errorKey) : "")
        onTextChanged: if (root.model && root.model.amountText !== text) root.model.amountText = text
        onAccepted: if (root.model) root.model.submit()
    }
    Item { width: 1; height: note.visible ? 10 : 0 }
    Row {
        id: note
        objectName: "bonusNote"
        visible: root.model !== null && root.model.bonusNote.pct !== undefined
        spacing: 6
        Icon { icon: "\ue8f6"; size: 16; color: AppPalette.accent; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            color: AppPalette.accent
            text: (Tr.revision, root.model && root.model.bonusNote.pct !== undefined
                   ? Tr.tr("profile.topup.bonus.hint", { pct: String(root.model.bonusNote.pct),
                                                          total: WidgetSources.currencySymbol + OrderFormat.money(root.model.bonusNote.total) })
                   : "")
        }
    }
    Item { width: 1; height: 20 }
    PrimaryButton {
        objectName: "topUpSubmit"
        width: root.inner
        expand: true
        label: (Tr.revision, Tr.tr("profile.topup.submit"))
        busy: root.model !== null && root.model.busy
        action: root.model && !root.model.busy ? function() { field.editor.focus = false; root.model.submit() } : null
    }
}

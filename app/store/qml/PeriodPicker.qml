import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The billing cycles of a plan: one full-width row each for two, a two-column grid of compact
// tiles for more; each with its price, its saving and a radio mark.
Column {
    id: root
    property var periods: []
    property color accent: AppPalette.primary
    property int selected: -1
    property var chooseAction: null
    readonly property bool compact: periods.length >= 3
    spacing: 8
    Row {
        spacing: 6
        Icon { icon: Icons.tune; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr("plans.period.pick"))
            color: AppPalette.textSecondary
            size: 13
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Grid {
        width: parent.width
        columns: root.compact ? 2 : 1
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: root.periods
            Rectangle {
                id: tile
                objectName: "period_" + modelData.period
                readonly property bool isSelected: modelData.period === root.selected
                width: root.compact ? (root.width - 8) / 2 : root.width
                height: root.compact ? 62 : 50
                radius: 12
                color: isSelected ? AppPalette.alpha(root.accent, 0.10) : AppPalette.surface
                border.width: isSelected ? 1.4 : 0.8
                border.color: isSelected ? root.accent : AppPalette.alpha(AppPalette.textSecondary, 0.25)
                Behavior on color { ColorAnimation { duration: 260; easing.type: Easing.OutCubic } }
                Item {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    // Row: label, saving, price, mark. Compact: label and mark, then price and saving.
                    AppText {
                        id: label
                        y: root.compact ? 10 : (parent.height - height) / 2
                        width: Math.min(implicitWidth, parent.width - mark.width - 8)
                        text: (Tr.revision, Tr.tr(modelData.labelKey))
                        color: AppPalette.textPrimary
                        size: 13
                        elide: Text.ElideRight
                        font.weight: tile.isSelected ? Font.Bold : Font.Normal
                    }
                    SaveBadge {
                        id: save
                        visible: modelData.save >= 0
                        pct: modelData.save
                        x: root.compact ? price.x + price.width + 6 : label.x + label.width + 8
                        y: root.compact ? price.y + (price.height - height) / 2 : (parent.height - height) / 2
                    }
                    AmountText {
                        id: price
                        x: root.compact ? 0 : mark.x - width - 10
                        y: root.compact ? parent.height - height - 9 : (parent.height - height) / 2
                        width: implicitWidth
                        text: OrderFormat.money(modelData.price)
                        pixelSize: 14
                        weight: Font.DemiBold
                        color: tile.isSelected ? root.accent : AppPalette.textPrimary
                    }
                    Rectangle {
                        id: mark
                        x: parent.width - width
                        y: root.compact ? 9 : (parent.height - height) / 2
                        width: 20
                        height: 20
                        radius: 10
                        color: tile.isSelected ? root.accent : "transparent"
                        border.width: tile.isSelected ? 0 : 1.2
                        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.5)
                        Icon { anchors.centerIn: parent; visible: tile.isSelected; icon: Icons.check; size: 14; color: "white" }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.chooseAction) root.chooseAction(modelData.period)
                }
            }
        }
    }
}

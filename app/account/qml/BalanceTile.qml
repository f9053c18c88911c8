import QtQuick
import Vosk.Shell
import "AccountIcons.js" as AI

// One half of the balance card: icon and label, the amount, and a small action chip; the
// whole tile reacts like the chip.
Item {
    id: root
    property string label: ""
    property string amount: "—"
    property string icon: ""
    property string chipIcon: ""
    property string chipLabel: ""
    property var action: null
    Column {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 32
        spacing: 6
        Row {
            spacing: 6
            Icon { icon: root.icon; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: root.label; color: AppPalette.textSecondary; size: 13; anchors.verticalCenter: parent.verticalCenter }
        }
        AmountText {
            text: root.amount
            pixelSize: 22
            weight: Font.Bold
            currencySymbol: root.amount === "—" ? "" : WidgetSources.currencySymbol
        }
        Rectangle {
            height: 24
            width: chipRow.implicitWidth + 16
            radius: 12
            color: AppPalette.alpha(AppPalette.primary, 0.10)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Icon { icon: root.chipIcon; size: 14; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText { text: root.chipLabel; color: AppPalette.primary; size: 12; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

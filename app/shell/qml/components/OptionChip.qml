import QtQuick
import Vosk.Shell.Core

// A selectable pill: selected shows a filled check in primary, otherwise an empty radio.
Item {
    id: root
    property string label: ""
    property bool selected: false
    property var tapAction: null
    property bool chipEnabled: true

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 28
    opacity: chipEnabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? AppPalette.alpha(AppPalette.primary, 0.12) : AppPalette.surfaceMuted
        border.width: root.selected ? 1.2 : 0.8
        border.color: root.selected ? AppPalette.primary : AppPalette.primarySoft
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            icon: root.selected ? Icons.checkCircle : Icons.radioUnchecked
            size: 18
            color: root.selected ? AppPalette.primary : AppPalette.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: root.label
            size: 14
            font.weight: root.selected ? Font.Bold : Font.DemiBold
            color: root.selected ? AppPalette.primary : AppPalette.textPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.chipEnabled
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.tapAction) root.tapAction()
    }
}

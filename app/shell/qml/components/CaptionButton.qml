import QtQuick
import Vosk.Shell.Core

// A window caption button, 46 × 38 with a 16 px icon; hovered: textSecondary at 12 %, or
// #E81123 with a white icon for close.
Item {
    id: root
    property string icon: ""
    property var action: null
    property bool isClose: false
    implicitWidth: 46
    implicitHeight: 38

    Rectangle {
        anchors.fill: parent
        color: !mouse.containsMouse ? "transparent"
             : (root.isClose ? "#E81123" : AppPalette.alpha(AppPalette.textSecondary, 0.12))
    }
    Icon {
        anchors.centerIn: parent
        icon: root.icon
        size: 16
        color: root.isClose && mouse.containsMouse ? "white" : AppPalette.textPrimary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

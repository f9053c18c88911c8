import QtQuick
import Vosk.Shell.Core

// A small on/off switch; `toggled(value)` asks for the opposite of what it shows.
Item {
    id: root
    property bool checked: false
    property bool interactive: true
    signal toggled(bool value)
    implicitWidth: 44
    implicitHeight: 26
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.3)
        Rectangle {
            width: parent.height - 6
            height: width
            radius: width / 2
            y: 3
            x: root.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled(!root.checked)
    }
}

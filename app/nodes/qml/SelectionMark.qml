import QtQuick
import Vosk.Shell

// A 16 px ring, filled with a dot for the selected node.
Item {
    id: root
    property bool selected: false
    implicitWidth: 16
    implicitHeight: 16
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.4
        border.color: root.selected ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.45)
    }
    Rectangle {
        visible: root.selected
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: AppPalette.primary
    }
}

import QtQuick
import Vosk.Shell

// The round next button of the first-run pages: the brand gradient, a soft primary shadow and a
// white forward arrow.
Item {
    id: root
    property var action: null
    implicitWidth: 48
    implicitHeight: 48
    scale: mouse.pressed ? 0.96 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }

    SoftShadow {
        anchors.fill: face
        anchors.margins: -padding
        radius: 24
        blur: 12
        offsetY: 4
        color: AppPalette.alpha(AppPalette.primary, 0.3)
    }
    BrandGradient {
        id: face
        anchors.fill: parent
        radius: 24
    }
    Icon {
        anchors.centerIn: parent
        icon: Icons.arrowForward
        size: 22
        color: "white"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

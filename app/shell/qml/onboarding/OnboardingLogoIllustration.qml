import QtQuick
import Vosk.Shell

// The first page's picture: the shield, breathing with the page's pulse, under the logo.
Item {
    id: root
    // The page's pulse, already through the ease-in-out curve (0.42, 0, 0.58, 1).
    property real pulse: 0
    implicitWidth: 160
    implicitHeight: 180

    ShieldItem {
        anchors.fill: parent
        dark: Theme.dark
        glow: root.pulse
    }
    AppLogo {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        size: 76
    }
}

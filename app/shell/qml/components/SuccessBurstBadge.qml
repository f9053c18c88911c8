import QtQuick
import Vosk.Shell.Core

// A check-circle badge with a one-colour particle burst drawn at `progress` (the owner runs
// the animation).
Item {
    id: root
    property real progress: 0
    property var particles
    property color color: AppPalette.success

    implicitHeight: 120
    implicitWidth: 240

    Rectangle {
        anchors.centerIn: parent
        width: 56
        height: 56
        radius: 28
        color: AppPalette.alpha(root.color, 0.12)
        Icon { anchors.centerIn: parent; icon: Icons.checkCircle; size: 40; color: root.color }
    }
    ConfettiItem {
        anchors.fill: parent
        mono: true
        progress: root.progress
        particles: root.particles
        colorA: root.color
    }
}

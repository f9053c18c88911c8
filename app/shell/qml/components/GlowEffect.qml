import QtQuick
import Vosk.Shell.Core

// A 10 px dot in primary whose glow pulses (1.2 s forth and back) while shown.
Item {
    id: root
    property real t: glowClock.value
    implicitWidth: 10
    implicitHeight: 10
    AmbientAnimation { id: glowClock; duration: 1200; alternate: true; running: root.Showing.shown }
    PulsingGlow {
        anchors.fill: dot
        value: root.t
        color: AppPalette.primary
        radius: 5
        spread: 0.5
        blurFrom: 6
        blurTo: 10
        alphaFrom: 0.4
        alphaTo: 0.8
    }
    Rectangle {
        id: dot
        anchors.fill: parent
        radius: 5
        color: AppPalette.primary
        border.width: 1.5
        border.color: AppPalette.surface
    }
}

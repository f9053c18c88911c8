import QtQuick
import Vosk.Shell

// A 7 px dot with a halo that grows and fades, once every 1.4 s, in an 18.2 px box; the core is
// largest at mid-cycle. Animates only while shown.
Item {
    id: root
    property color color: AppPalette.success
    readonly property real v: pulse.value   // linear 0 → 1
    readonly property real d: pulse.eased   // the same time on an ease-out curve
    readonly property real e: Math.abs(2 * v - 1)
    implicitWidth: 18.2
    implicitHeight: 18.2

    // A live dot pulses for as long as it is shown: on the shared slow beat.
    AmbientAnimation {
        id: pulse
        duration: 1400
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        running: root.Showing.shown
    }
    Rectangle {
        readonly property real size: 7 + 7 * root.d
        anchors.centerIn: parent
        width: size
        height: size
        radius: size / 2
        color: root.color
        opacity: (1 - root.d) * 0.55
    }
    Rectangle {
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        color: root.color
        scale: 0.85 + 0.15 * (1 - root.e)
    }
}

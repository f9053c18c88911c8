import QtQuick
import Vosk.Shell

// A 7 px dot with a halo that grows and fades, once every 1.4 s, in an 18.2 px box; the core is
// largest at mid-cycle. Animates only while shown.
Item {
    id: root
    property color color: AppPalette.success
    property real v: 0   // linear 0 → 1
    property real d: 0   // the same time on an ease-out curve
    readonly property real e: Math.abs(2 * v - 1)
    implicitWidth: 18.2
    implicitHeight: 18.2

    ParallelAnimation {
        running: root.Showing.shown
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "v"; from: 0; to: 1; duration: 1400 }
        NumberAnimation { target: root; property: "d"; from: 0; to: 1; duration: 1400
                          easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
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

import QtQuick
import Vosk.Shell.Core

// A 10 px dot in primary whose glow pulses (1.2 s forth and back) while shown.
Item {
    id: root
    property real t: 0
    implicitWidth: 10
    implicitHeight: 10
    SequentialAnimation on t {
        running: Showing.shown
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1200 }
        NumberAnimation { from: 1; to: 0; duration: 1200 }
    }
    SoftShadow {
        anchors.fill: dot
        anchors.margins: -padding
        radius: 5
        blur: 6 + 4 * root.t   // a tiny image: rebuilding it per frame costs next to nothing
        spread: 0.5
        color: AppPalette.alpha(AppPalette.primary, 0.4 + 0.4 * root.t)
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

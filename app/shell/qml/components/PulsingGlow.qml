import QtQuick
import Vosk.Shell.Core

// A soft glow around a rounded shape that breathes with `value` (0..1) between a tight, faint
// glow and a wide, strong one. Both ends are painted once and cross-faded: a glow repainted with
// a new blur on every frame of its pulse cost more than the rest of the frame, and the fade is
// only two opacities for the scene graph. Fill the shape's rectangle with it, below the shape.
Item {
    id: root
    property real value: 0
    property color color: AppPalette.primary
    property real radius: 0
    property real spread: 0
    property real blurFrom: 6
    property real blurTo: 10
    property real alphaFrom: 0.4
    property real alphaTo: 0.8

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -padding
        radius: root.radius
        blur: root.blurFrom
        spread: root.spread
        color: AppPalette.alpha(root.color, root.alphaFrom)
        opacity: 1 - root.value
    }
    SoftShadow {
        anchors.fill: parent
        anchors.margins: -padding
        radius: root.radius
        blur: root.blurTo
        spread: root.spread
        color: AppPalette.alpha(root.color, root.alphaTo)
        opacity: root.value
    }
}

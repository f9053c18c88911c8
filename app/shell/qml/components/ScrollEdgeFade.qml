import QtQuick
import Vosk.Shell.Core

// Soft edges for a box that scrolls its content inside itself: over each edge past which content
// is cut, a band of the box's own colour fading to nothing, so rows ease out rather than stop at
// a hard line. A band shows only as far as content is hidden beyond its edge. Lay it over the
// flickable (anchors.fill); the box must be filled with `color`.
Item {
    id: root
    required property Flickable flickable
    property color color: AppPalette.surface
    property real size: 24
    // The box's corner radius: the bands round their outer corners with it.
    property real radius: 0
    readonly property real hiddenAbove: flickable ? Math.max(0, flickable.contentY - flickable.originY) : 0
    readonly property real hiddenBelow: flickable
        ? Math.max(0, flickable.contentHeight - flickable.height - (flickable.contentY - flickable.originY)) : 0

    Rectangle {
        objectName: "topEdgeFade"
        width: parent.width
        height: root.size
        radius: root.radius
        opacity: Math.min(1, root.hiddenAbove / root.size)
        visible: opacity > 0
        gradient: Gradient {
            GradientStop { position: 0; color: root.color }
            GradientStop { position: 1; color: AppPalette.alpha(root.color, 0) }
        }
    }
    Rectangle {
        objectName: "bottomEdgeFade"
        y: parent.height - height
        width: parent.width
        height: root.size
        radius: root.radius
        opacity: Math.min(1, root.hiddenBelow / root.size)
        visible: opacity > 0
        gradient: Gradient {
            GradientStop { position: 0; color: AppPalette.alpha(root.color, 0) }
            GradientStop { position: 1; color: root.color }
        }
    }
}

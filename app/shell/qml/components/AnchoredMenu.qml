import QtQuick
import Vosk.Shell.Core

// A pop-up menu at an anchor rectangle (in this item's coordinates, which should fill the
// window): right edge on the anchor's right edge, top 8 px below the anchor, kept 8 px inside.
// Closes with the chosen value, or undefined when dismissed by a tap outside or Escape.
Item {
    id: root
    property rect anchorRect
    property var items: []
    signal closed(var value)

    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: root.closed(undefined)

    MouseArea {
        anchors.fill: parent
        onClicked: root.closed(undefined)
    }
    AnchoredMenuPanel {
        id: panel
        items: root.items
        x: Math.max(8, Math.min(root.width - (root.width - root.anchorRect.x - root.anchorRect.width) - width, root.width))
        y: {
            var maxY = root.height - height - 8
            var top = root.anchorRect.y + root.anchorRect.height + 8
            return maxY < 8 ? 8 : Math.max(8, Math.min(top, maxY))
        }
        progress: 0
        NumberAnimation on progress { to: 1; duration: 180; easing.type: Easing.OutCubic }
        onSelected: function(v) { root.closed(v) }
    }
}

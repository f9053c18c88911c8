import QtQuick
import Vosk.Shell.Core

// A sheet shown as a centred modal card (SheetOptions.dialog): the dimming barrier and a
// surface card with rounded corners, at most `maxWidth` wide and 78 % of the window high, 20 px
// from every edge. It comes in and goes out over 300 ms, fading and growing from 92 %. The
// content component lays itself out: it gets `sheet` (sheet.close(value)) and `maxHeight`
// when it declares them, and is as high as its implicit height allows. Escape dismisses it;
// the barrier only when the options say so.
Item {
    id: root
    property SheetController controller
    property real keyboardInset: 0
    property real liftedInset: keyboardInset
    Behavior on liftedInset { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    readonly property real cardMaxHeight: Math.max(120, Math.min(root.height * 0.78, root.height - root.liftedInset - 40))
    anchors.fill: parent
    focus: true
    property real entrance: 0
    Behavior on entrance { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }
    Component.onCompleted: { entrance = 1; forceActiveFocus() }
    Keys.onEscapePressed: if (!closing) controller.dismiss()
    // Closed: the card leaves the way it came, then the route goes.
    property bool closing: false
    onEntranceChanged: if (closing && entrance === 0) root.destroy()

    Connections {
        target: root.controller
        function onClosedChanged() {
            if (!root.controller.closed) return
            root.closing = true
            root.entrance = 0
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0x8A / 255)
        opacity: root.entrance
        BarrierArea { anchors.fill: parent; onClicked: if (!root.closing) root.controller.barrierTapped() }
    }
    Rectangle {
        id: card
        objectName: "cardDialog"
        // Taken once: the controller goes while the card is still leaving.
        property int maxWidth: 560
        Component.onCompleted: if (root.controller) maxWidth = root.controller.maxWidth
        width: Math.min(maxWidth, root.width - 40)
        height: Math.min(loader.item ? loader.item.implicitHeight : 0, root.cardMaxHeight)
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.height - root.liftedInset - height) / 2)
        radius: 20
        color: AppPalette.surface
        clip: true
        opacity: root.entrance
        scale: 0.92 + 0.08 * root.entrance
        MouseArea { anchors.fill: parent; onWheel: function(wheel) { wheel.accepted = true } }   // taps on the card do not reach the barrier
        enabled: !root.closing
        Loader {
            id: loader
            width: card.width
            height: card.height
            Component.onCompleted: setSource(root.controller ? root.controller.contentUrl : "",
                                             root.controller ? root.controller.contentProperties : {})
            onLoaded: {
                if (item.hasOwnProperty("sheet")) item.sheet = root.controller
                if (item.hasOwnProperty("maxHeight")) item.maxHeight = Qt.binding(function() { return root.cardMaxHeight })
            }
        }
    }
}

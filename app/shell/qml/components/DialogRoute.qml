import QtQuick
import Vosk.Shell.Core

// A modal dialog in the frame's overlay: the dimming barrier and the dialog, 24 px from the
// window edges, at most 360 wide. Removes itself when its controller closes. With the
// on-screen keyboard up, the dialog keeps to the part of the window above it, moving there
// over 100 ms.
Item {
    id: root
    property AppDialogController controller
    property real keyboardInset: 0
    property real liftedInset: keyboardInset
    Behavior on liftedInset { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    anchors.fill: parent
    focus: true
    opacity: 0
    Component.onCompleted: { opacity = 1; forceActiveFocus() }
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Keys.onEscapePressed: controller.barrierTapped()

    Connections {
        target: root.controller
        function onClosedChanged() { if (root.controller.closed) root.destroy() }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        BarrierArea { anchors.fill: parent; onClicked: root.controller.barrierTapped() }
    }
    AppDialog {
        controller: root.controller
        width: Math.min(360, root.width - 48)
        maxHeight: root.height - root.liftedInset - 48
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.height - root.liftedInset - height) / 2)
        MouseArea { anchors.fill: parent; z: -1; onWheel: function(wheel) { wheel.accepted = true } }   // taps on the card do not reach the barrier
    }
}

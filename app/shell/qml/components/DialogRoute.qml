import QtQuick
import Vosk.Shell.Core

// A modal dialog in the frame's overlay: the dimming barrier and the dialog, 24 px from the
// window edges, at most 360 wide. Removes itself when its controller closes.
Item {
    id: root
    property AppDialogController controller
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
        MouseArea {
            anchors.fill: parent
            onClicked: root.controller.barrierTapped()
        }
    }
    AppDialog {
        controller: root.controller
        width: Math.min(360, root.width - 48)
        maxHeight: root.height - 48
        anchors.centerIn: parent
        MouseArea { anchors.fill: parent; z: -1 }   // taps on the card do not reach the barrier
    }
}

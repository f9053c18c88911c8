import QtQuick
import QtQuick.Window
import Vosk.Shell.Core

// The 28 px transparent title bar: dragging moves the window, a double click toggles
// maximise; minimise, maximise/restore and close on the right (close goes through the
// window's close handling, which the desktop shell intercepts).
Item {
    id: root
    property var closeAction: null   // default: close the window
    implicitHeight: 28
    height: 28
    readonly property var win: Window.window
    readonly property bool maximized: win !== null && win.visibility === Window.Maximized

    MouseArea {
        anchors.fill: parent
        onPressed: if (root.win) root.win.startSystemMove()
        onDoubleClicked: if (root.win) { root.maximized ? root.win.showNormal() : root.win.showMaximized() }
    }
    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        CaptionButton {
            height: root.height
            icon: Icons.minimize
            action: function() { if (root.win) root.win.showMinimized() }
        }
        CaptionButton {
            height: root.height
            icon: root.maximized ? Icons.restore : Icons.maximize
            action: function() { if (root.win) { root.maximized ? root.win.showNormal() : root.win.showMaximized() } }
        }
        CaptionButton {
            height: root.height
            icon: Icons.close
            isClose: true
            action: function() { if (root.closeAction) root.closeAction(); else if (root.win) root.win.close() }
        }
    }
}

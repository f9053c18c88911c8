import QtQuick
import QtQuick.Window
import Vosk.Shell.Core

// The client's own 28 px title bar over every page: a press on it moves the window (not while
// full screen), a double click toggles maximise; minimise, maximise/restore and close on the
// right. Close hides the window to the tray while the desktop shell runs, and closes it for real
// on the boot-failure screen.
Item {
    id: root
    objectName: "desktopTitleBar"
    property var closeAction: null   // default: the desktop shell's close
    implicitHeight: 28
    height: 28
    readonly property var win: Window.window
    readonly property bool maximized: win !== null && win.visibility === Window.Maximized

    MouseArea {
        anchors.fill: parent
        onPressed: Desktop.drag()
        onDoubleClicked: Desktop.toggleMaximized()
    }
    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        CaptionButton {
            objectName: "minimizeButton"
            height: root.height
            icon: Icons.minimize
            action: function() { Desktop.minimize() }
        }
        CaptionButton {
            objectName: "maximizeButton"
            height: root.height
            icon: root.maximized ? Icons.restore : Icons.maximize
            action: function() { Desktop.toggleMaximized() }
        }
        CaptionButton {
            objectName: "closeButton"
            height: root.height
            icon: Icons.close
            isClose: true
            action: function() { if (root.closeAction) root.closeAction(); else Desktop.close() }
        }
    }
}

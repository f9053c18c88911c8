import QtQuick
import QtQuick.Window
import Vosk.Shell.Core

// The TV state dot: a still 8 px circle, or (pulsing) a second circle behind it that grows to
// 2.2 times its size while it fades out, over 1.5 s, again and again while it is on screen.
Item {
    id: root
    property color color: AppPalette.textSecondary
    property bool pulsing: false
    width: 18
    height: 18
    readonly property bool shown: visible && Window.window !== null && Window.window.visibility !== Window.Hidden
                                  && Window.window.visibility !== Window.Minimized
    Rectangle {
        id: halo
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: root.color
        visible: root.pulsing
        opacity: 0.6
        NumberAnimation on scale {
            from: 1.0; to: 2.2; duration: 1500; easing.type: Easing.OutCubic
            loops: Animation.Infinite; running: root.pulsing && root.shown
        }
        NumberAnimation on opacity {
            from: 0.6; to: 0; duration: 1500; easing.type: Easing.OutCubic
            loops: Animation.Infinite; running: root.pulsing && root.shown
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: root.color
    }
}

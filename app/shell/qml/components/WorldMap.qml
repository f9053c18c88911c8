import QtQuick
import Vosk.Shell.Core

// The animated world map: the flow runs through its 3 s loop, the hubs pulse.
WorldMapItem {
    id: root
    property bool running: Showing.shown
    dark: Theme.dark
    NumberAnimation on flow { from: 0; to: 1; duration: 3000; loops: Animation.Infinite; running: root.running }
    SequentialAnimation on pulse {
        running: root.running
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 1500; easing.type: Easing.InOutQuad }
    }
}

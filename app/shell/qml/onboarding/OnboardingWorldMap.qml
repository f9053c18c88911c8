import QtQuick
import Vosk.Shell

// The second page's picture: the world map, its flow running a 3 s loop while shown and its
// hubs following the page's (eased) pulse.
WorldMapItem {
    id: root
    property real pagePulse: 0
    implicitHeight: 200
    dark: Theme.dark
    pulse: pagePulse
    NumberAnimation on flow { from: 0; to: 1; duration: 3000; loops: Animation.Infinite; running: root.Showing.shown }
}

import QtQuick
import Vosk.Shell

// The second page's picture: the world map, its flow running a 3 s loop while shown and its
// hubs following the page's (eased) pulse.
WorldMapItem {
    id: root
    property real pagePulse: 0
    // Whether any of its page is in the pager's view: the pages are built side by side.
    property bool inView: true
    implicitHeight: 200
    dark: Theme.dark
    pulse: pagePulse
    flow: flowBeat.value
    // The flow's dots travel farther per beat than a breath does: the half beat keeps them smooth.
    AmbientAnimation { id: flowBeat; duration: 3000; fine: true; running: root.Showing.shown && root.inView }
}

import QtQuick
import Vosk.Shell

// One quick link in the strip: the icon box, and with labels the name under it on a 56 px
// wide tile; without labels the tile is just wider than its icon.
QuickLinkTile {
    property bool showLabels: true
    property real iconSize: 36

    boxSize: iconSize
    tileWidth: showLabels ? 56 : iconSize + 8
    letterSize: 17
    showName: showLabels
    nameSize: 10
}

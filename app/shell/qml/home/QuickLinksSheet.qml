import QtQuick
import Vosk.Shell

// The quick-links sheet's content: every link as a 72 px tile in a centred wrap.
Item {
    id: root
    property var links: []
    property var view: null
    implicitWidth: 440
    implicitHeight: flow.implicitHeight + 16
    Flow {
        id: flow
        readonly property int perRow: Math.max(1, Math.floor((root.width + 14) / (72 + 14)))
        width: Math.min(root.width, perRow * 72 + (perRow - 1) * 14)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        Repeater {
            model: root.links
            QuickLinkTile {
                link: modelData
                view: root.view
                tileWidth: 72
                boxSize: 48
                letterSize: 20
                boxColor: AppPalette.background
            }
        }
    }
}

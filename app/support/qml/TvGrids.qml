import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core

// The region grid, or one region's node grid, cross-fading over 200 ms whenever the content
// changes from the regions to a region, back, or to another region. 4 columns from 600 px,
// 3 from 400 px, else 2; 8 px apart.
Item {
    id: root
    property QtObject view: null
    readonly property int columns: view ? view.columnsFor(width) : 2
    readonly property string key: view && view.selectedRegion !== "" ? "nodes_" + view.selectedRegion : "countries"
    readonly property real tileWidth: (width - (columns - 1) * 8) / columns
    height: shown.height

    // The panel going out keeps the tiles it had; only the one shown follows the view.
    function currentItems() { return !view ? [] : (view.selectedRegion === "" ? view.regions : view.nodes) }
    property Item shown: first
    onKeyChanged: {
        var next = shown === first ? second : first
        next.key = key
        next.items = currentItems()
        shown.opacity = 0
        next.opacity = 1
        shown = next
    }
    Connections {
        target: root.view
        function onContentChanged() { root.shown.items = root.currentItems() }
    }
    Component.onCompleted: first.items = currentItems()
    GridPanel { id: first; key: "countries"; opacity: 1 }
    GridPanel { id: second; key: ""; opacity: 0 }

    component GridPanel: Item {
        id: panel
        property string key: ""
        property var items: []
        readonly property bool regions: key === "countries"
        width: root.width
        height: grid.height
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Grid {
            id: grid
            columns: root.columns
            spacing: 8
            Repeater {
                model: panel.items
                delegate: Loader {
                    width: root.tileWidth
                    height: Math.round(root.tileWidth / (panel.regions ? 2.2 : 2.4))
                    sourceComponent: panel.regions ? regionTile : nodeTile
                    property var entry: modelData
                }
            }
        }
    }
    Component {
        id: regionTile
        TvRegionTile { entry: parent ? parent.entry : ({}); onTapped: root.view.selectRegion(entry.code) }
    }
    Component {
        id: nodeTile
        TvNodeTile { entry: parent ? parent.entry : ({}); onTapped: root.view.pushNode(entry.id) }
    }
}

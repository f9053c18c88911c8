import QtQuick
import Vosk.Shell
import Vosk.Nodes

// One row of the nodes list (NodesListModel): a country's header, the open country's action
// card, one of its nodes, or the row that closes its card. Rows are recycled as the list
// scrolls; a recycled row takes its new values without animating to them.
Item {
    id: row
    required property int index
    required property int kind
    required property string code
    required property int nodeCount
    required property bool open
    required property bool firstGroup
    required property bool lastGroup
    required property bool prevOpen
    required property bool nextOpen
    required property string selectedName
    required property bool groupPinging
    required property bool groupBusy
    required property bool optimizable
    required property bool optimizingHere
    required property bool hasResult
    required property bool firstOptimizable
    required property var nodeId
    required property string name
    required property bool optimized
    required property bool premium
    required property bool sealed
    required property int latency
    required property bool failed
    required property bool unreachable
    required property bool selected
    required property bool pinging
    required property bool speedTesting
    required property var speed
    property QtObject controller: null
    property bool animate: true

    width: ListView.view ? ListView.view.width : 0
    height: loader.item ? loader.item.implicitHeight : 0
    ListView.onPooled: animate = false
    ListView.onReused: Qt.callLater(function() { row.animate = true })

    Loader {
        id: loader
        width: parent.width
        sourceComponent: row.kind === 0 ? headerRow : row.kind === 1 ? actionsRow : row.kind === 2 ? tileRow : footerRow
    }
    Component {
        id: headerRow
        CountryGroupHeader {
            objectName: "groupHeader_" + row.code
            code: row.code
            nodeCount: row.nodeCount
            open: row.open
            firstGroup: row.firstGroup
            lastGroup: row.lastGroup
            prevOpen: row.prevOpen
            nextOpen: row.nextOpen
            selectedName: row.selectedName
            animate: row.animate
            property string tourAnchor: row.firstGroup ? "intro_country_list" : ""
            onToggled: if (row.controller) row.controller.toggleCountry(row.code)
        }
    }
    Component {
        id: actionsRow
        GroupActionCard {
            objectName: "groupActions_" + row.code
            controller: row.controller
            code: row.code
            groupPinging: row.groupPinging
            groupBusy: row.groupBusy
            optimizable: row.optimizable
            optimizingHere: row.optimizingHere
            hasResult: row.hasResult
            firstOptimizable: row.firstOptimizable
        }
    }
    Component {
        id: tileRow
        NodeTile {
            objectName: "nodeTile_" + row.nodeId
            name: row.name
            optimized: row.optimized
            premium: row.premium
            sealed: row.sealed
            latency: row.latency
            failed: row.failed
            unreachable: row.unreachable
            selected: row.selected
            pinging: row.pinging
            speedTesting: row.speedTesting
            speed: Number(row.speed)
            onTapped: if (row.controller) row.controller.switchToId(row.nodeId)
            onPingTapped: if (row.controller) row.controller.pingNodeById(row.nodeId)
            onSpeedTestTapped: if (row.controller) row.controller.speedTestById(row.nodeId)
        }
    }
    Component {
        id: footerRow
        Item {
            // 8 below the open country's last node, then the card's rounded end and its shadow.
            readonly property real bottomGap: row.lastGroup ? 0 : 4
            implicitHeight: 8 + 2 + bottomGap
            Rectangle {
                x: 2
                y: 8 - 10
                width: parent.width - 4
                height: 12
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0.6; color: Qt.rgba(0, 0, 0, 0) }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.05) }
                }
            }
            CardSegment {
                width: parent.width
                height: 8
                color: AppPalette.surface
                roundBottom: true
            }
        }
    }
}

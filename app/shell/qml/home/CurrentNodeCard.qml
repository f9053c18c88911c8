import QtQuick
import Vosk 1.0
import Vosk.Shell

// The node the next connection uses, its measured latency and the network's IP families; a tap
// opens the nodes tab.
Rectangle {
    id: root
    property var servers: null
    property var tabs: null
    property var view: null
    property string tourAnchor: "intro_node_picker"

    // The server list hands an empty map while nothing is selected.
    readonly property var node: servers && servers.selected && servers.selected.id !== undefined ? servers.selected : null
    readonly property var latency: {
        if (!node || !servers || !servers.latency) return undefined
        var v = servers.latency[String(node.id)]
        return v === undefined || v === null ? undefined : v
    }
    readonly property string level: latency === undefined ? "unknown" : HomeLayout.latencyLevel(latency)
    readonly property color levelColor: level === "good" ? "#3DBE7B" : level === "medium" ? AppPalette.warning
                                        : level === "poor" ? AppPalette.danger : AppPalette.textSecondary
    implicitHeight: column.implicitHeight + 24
    radius: 16
    color: mouse.pressed ? AppPalette.mix(AppPalette.surface, AppPalette.primarySoft, 0.5) : AppPalette.surface

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 14
        spacing: 8
        Row {
            width: parent.width
            spacing: 10
            Item {
                id: flagBox
                width: root.node ? 36 : 32
                height: root.node ? 26 : 32
                anchors.verticalCenter: parent.verticalCenter
                CountryFlagImage {
                    visible: root.node !== null
                    anchors.fill: parent
                    code: root.node && root.node.countryCode ? String(root.node.countryCode) : ""
                    radius: 5
                    borderWidth: 1
                }
                Rectangle {
                    visible: !root.node
                    anchors.fill: parent
                    radius: 8
                    color: AppPalette.surfaceMuted
                    Icon {
                        anchors.centerIn: parent
                        icon: Icons.globeOff
                        size: 18
                        color: AppPalette.textSecondary
                    }
                }
            }
            Column {
                width: parent.width - flagBox.width - chip.width - chevron.width - 30
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                AppText {
                    width: parent.width
                    text: root.node ? String(root.node.name) : (Tr.revision, Tr.tr("home.node.none"))
                    color: root.node ? AppPalette.textPrimary : AppPalette.textSecondary
                    size: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
                AppText {
                    width: parent.width
                    text: root.node ? String(root.node.countryLabel || root.node.country || "") : (Tr.revision, Tr.tr("home.node.none_hint"))
                    color: AppPalette.textSecondary
                    size: 12
                    elide: Text.ElideRight
                }
            }
            Item {
                id: chip
                width: root.latency !== undefined ? chipItem.implicitWidth : 0
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                LatencyChip {
                    id: chipItem
                    visible: root.latency !== undefined
                    latency: root.latency === undefined ? 0 : Math.round(root.latency)
                    tone: root.levelColor
                }
            }
            Icon {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.chevronRight
                size: 20
                color: AppPalette.textSecondary
            }
        }
        Rectangle {
            visible: stackRow.available
            width: parent.width
            height: 1
            color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
        }
        NetworkStackRow {
            id: stackRow
            width: parent.width
            view: root.view
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.tabs) root.tabs.changeTab(1)
    }
}

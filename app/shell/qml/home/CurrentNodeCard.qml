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
    // The flag stand-in: the country's two-letter code (no flag image set ships with the
    // application, and colour emoji flags do not render on Windows); the globe otherwise.
    readonly property string code: node && node.countryCode ? String(node.countryCode).toUpperCase() : ""
    readonly property bool flagKnown: /^[A-Z]{2}$/.test(code) && code !== "XX"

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
            Rectangle {
                id: flagBox
                width: root.node ? 36 : 32
                height: root.node ? 26 : 32
                radius: root.node ? 5 : 8
                anchors.verticalCenter: parent.verticalCenter
                color: root.node ? AppPalette.surface : AppPalette.surfaceMuted
                border.width: root.node ? 1 : 0
                border.color: AppPalette.primarySoft
                AppText {
                    visible: root.node !== null && root.flagKnown
                    anchors.centerIn: parent
                    text: root.code
                    color: AppPalette.primary
                    size: 12
                    font.bold: true
                    font.letterSpacing: 0.5
                }
                Icon {
                    visible: !root.node || !root.flagKnown
                    anchors.centerIn: parent
                    icon: root.node ? Icons.globe : Icons.globeOff
                    size: root.node ? 16 : 18
                    color: AppPalette.textSecondary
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

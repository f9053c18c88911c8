import QtQuick
import Vosk 1.0
import Vosk.Shell

// The local proxy endpoint, shown only while connected in system-proxy mode; a tap copies it.
Item {
    id: root
    property var vpn: null
    property var vpnSettings: null
    property var view: null
    readonly property bool shown: vpn !== null && vpn.status === "connected" && vpn.tunnelMode === "systemProxy"
    readonly property int port: vpn && vpn.activeMixedPort > 0 ? vpn.activeMixedPort : (vpnSettings ? vpnSettings.mixedPort : 0)
    readonly property string endpoint: "127.0.0.1:" + port

    visible: shown
    implicitHeight: shown ? 36 : 0
    implicitWidth: card.item ? card.item.rowWidth + 24 : 0

    // Built only while shown: its monospaced text would load a font face of its own on a home
    // tab that rarely shows it.
    Loader {
        id: card
        active: root.shown
        sourceComponent: endpointCard
    }

    Component {
        id: endpointCard
        Rectangle {
            readonly property real rowWidth: row.implicitWidth
            x: (root.width - width) / 2
            width: Math.min(root.width, row.implicitWidth + 24)
            height: 36
            radius: 18
            color: AppPalette.surface
            border.width: 1
            border.color: AppPalette.primarySoft
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 8
                Icon { icon: Icons.lan; size: 16; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: mono.implicitWidth + 12
                    height: 22
                    radius: 6
                    color: AppPalette.surfaceMuted
                    AppText {
                        id: mono
                        anchors.centerIn: parent
                        text: "HTTP / SOCKS5  " + root.endpoint
                        font.family: "monospace"
                        size: 12
                        color: AppPalette.textPrimary
                        elide: Text.ElideRight
                    }
                }
                Icon { icon: Icons.copy; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.view) root.view.copyEndpoint(root.endpoint)
            }
        }
    }
}

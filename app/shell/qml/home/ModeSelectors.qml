import QtQuick
import Vosk 1.0
import Vosk.Shell

// The routing menu (only in the cn region) and the tunnel menu, centred and wrapping.
Item {
    id: root
    property var vpn: null
    property var vpnSettings: null
    property var view: null

    readonly property string routing: vpn ? vpn.routingMode : "smart"
    readonly property string tunnel: vpn ? vpn.tunnelMode : "tun"
    readonly property bool cn: vpnSettings ? vpnSettings.region === "cn" : false

    implicitHeight: flow.implicitHeight
    // One row when both fit, else one under the other, each centred.
    Grid {
        id: flow
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real oneRowWidth: (routingMenu.visible ? routingMenu.implicitWidth + spacing : 0) + tunnelMenu.implicitWidth
        columns: oneRowWidth <= root.width ? 2 : 1
        horizontalItemAlignment: Grid.AlignHCenter
        spacing: 10
        ModeDropdown {
            id: routingMenu
            visible: root.cn
            tourAnchor: "intro_routing_mode"
            icon: root.routing === "proxy" ? Icons.vpnLock : Icons.sparkle
            label: (Tr.revision, Tr.tr(root.routing === "proxy" ? "home.mode.proxy" : "home.mode.smart"))
            menuTitle: (Tr.revision, Tr.tr("home.mode.routing_menu"))
            current: root.routing
            items: (Tr.revision, [
                { value: "smart", icon: Icons.sparkle, title: Tr.tr("home.mode.smart"), description: Tr.tr("home.mode.smart_desc") },
                { value: "proxy", icon: Icons.vpnLock, title: Tr.tr("home.mode.proxy"), description: Tr.tr("home.mode.proxy_desc") }])
            selectAction: function(v) { if (root.view) root.view.setRoutingMode(v) }
        }
        ModeDropdown {
            id: tunnelMenu
            tourAnchor: "intro_tunnel_mode"
            icon: root.tunnel === "systemProxy" ? Icons.ethernet : Icons.bolt
            label: (Tr.revision, Tr.tr(root.tunnel === "systemProxy" ? "home.mode.compat" : "home.mode.enhanced"))
            menuTitle: (Tr.revision, Tr.tr("home.mode.tunnel_menu"))
            current: root.tunnel
            items: (Tr.revision, [
                { value: "tun", icon: Icons.bolt, title: Tr.tr("home.mode.enhanced"), description: Tr.tr("home.mode.enhanced_desc") },
                { value: "systemProxy", icon: Icons.ethernet, title: Tr.tr("home.mode.compat"), description: Tr.tr("home.mode.compat_desc") }])
            selectAction: function(v) { if (root.view) root.view.setTunnelMode(v) }
        }
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell
import "."  // the home files win over same-named module types (ProxyTamperBanner)

// The home tab: the logo and the entries on top, and under them one of three arrangements of
// the cards chosen by the height the body gets. `binding` is the shell route's binding.
// It has no background of its own: the shell's (or the window's) is the same colour.
Item {
    id: root
    property var binding: null
    readonly property var home: binding ? binding.home : null
    readonly property var view: binding ? binding.view : null
    readonly property var vpn: binding ? binding.vpn : null
    readonly property var servers: binding ? binding.servers : null
    readonly property var vpnSettings: binding ? binding.vpnSettings : null
    readonly property var tabs: binding ? binding.tabs : null
    readonly property bool firstLoad: home ? home.isFirstLoad : false

    Item {
        id: topBar
        width: parent.width
        height: 48
        AppLogo { x: 16; anchors.verticalCenter: parent.verticalCenter; size: 28; glow: true; tight: true }
        HomeEntryBar {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            home: root.home
            view: root.view
            opacity: root.firstLoad ? 0.3 : 1
            enabled: !root.firstLoad
            Behavior on opacity { NumberAnimation { duration: 360; easing.type: Easing.OutCubic } }
        }
    }

    Flickable {
        id: scroller
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: height
        boundsBehavior: Flickable.DragOverBounds
        interactive: !root.firstLoad
        clip: true
        opacity: root.firstLoad ? 0.4 : 1
        enabled: !root.firstLoad
        Behavior on opacity { NumberAnimation { duration: 360; easing.type: Easing.OutCubic } }

        Item {
            id: body
            width: Math.min(scroller.width - 32, 1180)
            height: scroller.height - 16
            x: (scroller.width - width) / 2
            readonly property int arrangement: HomeLayout.arrangement(height)

            // Only the arrangement the height asks for is built: the other one would hold a second
            // connect button, subscription card and node card that nobody sees.
            Loader {
                anchors.fill: parent
                sourceComponent: body.arrangement === HomeLayout.Compact ? compactArrangement : fullArrangement
            }
            Component {
                id: compactArrangement
                // Compact: the connect section in the middle, the two cards side by side below.
                Column {
                    spacing: 8
                    ProxyTamperBanner { id: compactTamper; width: parent.width; vpn: root.vpn }
                    ConnectSection {
                        width: parent.width
                        height: parent.height - (compactTamper.visible ? compactTamper.height + parent.spacing : 0)
                                - compactProxy.height - compactModes.height - compactStrip.height - compactCards.height
                                - 3 * parent.spacing - Math.min(parent.spacing, compactStrip.height)
                        home: root.home; vpn: root.vpn; view: root.view
                    }
                    LocalProxyCard { id: compactProxy; width: parent.width; height: implicitHeight; vpn: root.vpn; vpnSettings: root.vpnSettings; view: root.view }
                    ModeSelectors { id: compactModes; width: parent.width; height: implicitHeight; vpn: root.vpn; vpnSettings: root.vpnSettings; view: root.view }
                    QuickLinksStrip {
                        id: compactStrip
                        width: parent.width
                        height: implicitHeight
                        view: root.view
                        vpn: root.vpn
                        showLabels: HomeLayout.stripShowsLabels(body.height)
                        iconSize: HomeLayout.stripIconSize(body.height)
                    }
                    Row {
                        id: compactCards
                        width: parent.width
                        height: Math.max(compactSubCard.implicitHeight, compactNode.implicitHeight)
                        spacing: 8
                        SubscriptionCard { id: compactSubCard; compactRow: true; width: (parent.width - 8) / 2; height: parent.height; binding: root.binding }
                        CurrentNodeCard { id: compactNode; width: (parent.width - 8) / 2; height: parent.height; servers: root.servers; tabs: root.tabs; view: root.view }
                    }
                }
            }
            Component {
                id: fullArrangement
                // Medium and tall: the subscription card on top, the connect panel, the node card.
                Column {
                    spacing: 12
                    SubscriptionCard { id: sub; width: parent.width; height: implicitHeight; compact: body.arrangement === HomeLayout.Medium; binding: root.binding }
                    ProxyTamperBanner { id: tamper; width: parent.width; vpn: root.vpn }
                    ConnectionPanel {
                        width: parent.width
                        height: parent.height - sub.height - (tamper.visible ? tamper.height + parent.spacing : 0) - node.height
                                - 2 * parent.spacing
                        windowWidth: root.width
                        layoutHeight: body.height
                        home: root.home; vpn: root.vpn; vpnSettings: root.vpnSettings; view: root.view
                    }
                    CurrentNodeCard { id: node; width: parent.width; servers: root.servers; tabs: root.tabs; view: root.view }
                }
            }
        }
    }
    RefreshWrapper {
        anchors.fill: scroller
        flickable: scroller
        refreshAction: function() { if (root.view) root.view.refreshAll() }
    }
}

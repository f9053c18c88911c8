import QtQuick
import Vosk.Shell

// The connection block: the connect section, the local proxy line and the mode selectors, with
// the quick links sliding in beside them while connected in the cn region.
Item {
    id: root
    property var home: null
    property var vpn: null
    property var vpnSettings: null
    property var view: null
    property real windowWidth: width
    // The height the home layout has: it picks the quick-links strip under the mode row.
    property real layoutHeight: height

    readonly property bool showPanel: vpn !== null && vpn.status === "connected" && view !== null && view.quickLinksAvailable
    property real sideWidth: showPanel ? windowWidth * 0.4 : 0
    Behavior on sideWidth { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

    Column {
        id: left
        width: root.width - (root.sideWidth > 0 ? root.sideWidth + 8 : 0)
        height: root.height
        ConnectSection {
            width: parent.width
            height: parent.height - proxy.height - 12 - modes.height - stripGap.height - strip.height
            home: root.home
            vpn: root.vpn
            view: root.view
        }
        LocalProxyCard { id: proxy; width: parent.width; height: implicitHeight; vpn: root.vpn; vpnSettings: root.vpnSettings; view: root.view }
        Item { width: 1; height: 12 }
        ModeSelectors { id: modes; width: parent.width; height: implicitHeight; vpn: root.vpn; vpnSettings: root.vpnSettings; view: root.view }
        Item { id: stripGap; width: 1; height: Math.min(8, strip.height) }
        QuickLinksStrip {
            id: strip
            width: parent.width
            height: implicitHeight
            view: root.view
            vpn: root.vpn
            showLabels: HomeLayout.stripShowsLabels(root.layoutHeight)
            iconSize: HomeLayout.stripIconSize(root.layoutHeight)
        }
    }
    Loader {
        active: root.sideWidth > 1
        x: left.width + 8
        width: root.sideWidth
        height: root.height
        opacity: root.showPanel ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        sourceComponent: QuickLinkGrid { links: root.view ? root.view.quickLinks : []; view: root.view }
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell

// The quick links as one row under the connection block: a sideways-scrolling list of link
// tiles whose last 18 % fades out, and a chevron that opens the sheet of all links. Only in
// the cn region with links configured; folded away (eased) while the VPN is not connected.
Item {
    id: root
    objectName: "quickLinksStrip"
    property var view: null
    property var vpn: null
    property var links: view ? view.quickLinks : []
    property bool available: view !== null && view.quickLinksAvailable
    property bool connected: vpn !== null && vpn.status === "connected"
    property bool showLabels: true
    property real iconSize: 36

    readonly property bool shown: available && connected && links.length > 0
    readonly property real rowHeight: HomeLayout.stripHeight(showLabels, iconSize)

    implicitHeight: shown ? rowHeight : 0
    Behavior on implicitHeight { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 180 } }
    visible: available && links.length > 0 && height > 0
    clip: true

    function openSheet() {
        AppDialogs.sheet(Qt.resolvedUrl("QuickLinksSheet.qml"), Tr.tr("home.quickLinks.title"), { links: root.links, view: root.view }, false)
    }

    // Built while it shows: folded away (disconnected, the usual home tab) it would hold a list
    // of tiles and their icons that nobody sees.
    Loader {
        active: root.visible
        width: root.width
        height: root.rowHeight
        sourceComponent: Item {
            ListView {
                id: list
                objectName: "quickLinksStripList"
                width: parent.width - more.width - 4
                height: root.rowHeight
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.links
                // The list's last 18 % fades out.
                layer.enabled: true
                layer.textureMirroring: ShaderEffectSource.NoMirroring
                layer.effect: Component { FadeMask { fadeFrom: 0.82 } }
                delegate: QuickLinkStripTile {
                    link: modelData
                    view: root.view
                    showLabels: root.showLabels
                    iconSize: root.iconSize
                }
            }
            Item {
                id: more
                objectName: "quickLinksMore"
                anchors.right: parent.right
                width: 28
                height: root.iconSize
                Icon { anchors.centerIn: parent; icon: Icons.chevronRight; size: 22; color: AppPalette.textSecondary }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.openSheet() }
            }
        }
    }
}

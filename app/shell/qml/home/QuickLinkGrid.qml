import QtQuick
import Vosk 1.0
import Vosk.Shell

// The quick links beside the connect button: as many tiles as fit (a "more" tile when they do
// not all fit), under a header that opens the sheet of all links. Slides and fades in.
Item {
    id: root
    property var links: []
    property var view: null
    property real progress: 0
    NumberAnimation on progress { from: 0; to: 1; duration: 260 }

    readonly property int columns: HomeLayout.gridColumns(width)
    readonly property int tiles: HomeLayout.gridLinkTiles(links.length, width, height)
    readonly property bool more: HomeLayout.gridHasMore(links.length, width, height)

    function openSheet() {
        AppDialogs.sheet(Qt.resolvedUrl("QuickLinksSheet.qml"), Tr.tr("home.quickLinks.title"), { links: root.links, view: root.view }, false)
    }

    Item {
        width: root.width
        height: root.height
        x: (1 - (1 - Math.pow(1 - root.progress, 3))) * 0.3 * root.width
        opacity: root.progress * root.progress
        clip: true
        Row {
            id: header
            spacing: 2
            AppText {
                text: (Tr.revision, Tr.tr("home.quickLinks.title"))
                color: AppPalette.textPrimary
                size: 14
                font.bold: true
            }
            Icon { icon: Icons.chevronRight; size: 18; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea { anchors.fill: header; cursorShape: Qt.PointingHandCursor; onClicked: root.openSheet() }
        Flow {
            y: 28
            width: parent.width
            spacing: 8
            Repeater {
                model: root.links.slice(0, root.tiles)
                QuickLinkTile { link: modelData; view: root.view; tileWidth: 64; boxSize: 36 }
            }
            Item {
                visible: root.more
                width: 64
                height: 36 + 4 + moreLabel.implicitHeight
                Rectangle {
                    width: 36; height: 36; radius: 12
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: AppPalette.surfaceMuted
                    Icon { anchors.centerIn: parent; icon: Icons.moreHoriz; size: 20; color: AppPalette.textSecondary }
                }
                AppText {
                    id: moreLabel
                    y: 40
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: (Tr.revision, Tr.tr("common.expand"))
                    color: AppPalette.textSecondary
                    size: 11
                    elide: Text.ElideRight
                }
                MouseArea { anchors.fill: parent; onClicked: root.openSheet() }
            }
        }
    }
}

import QtQuick
import Vosk.Shell

// One quick link in a grid: an icon box and the name under it; a tap opens the link.
Item {
    id: root
    property var link: ({})
    property real boxSize: 36
    property real tileWidth: 64
    property real letterSize: 17
    property color boxColor: AppPalette.surface
    property bool showName: true
    property real nameSize: 11
    property var view: null

    width: tileWidth
    height: showName ? boxSize + 4 + name.implicitHeight : boxSize
    Rectangle {
        id: box
        width: root.boxSize
        height: root.boxSize
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 12
        color: root.boxColor
        border.width: 1
        border.color: AppPalette.primarySoft
        QuickLinkIcon { anchors.fill: parent; link: root.link; letterSize: root.letterSize }
    }
    AppText {
        id: name
        visible: root.showName
        anchors.top: box.bottom
        anchors.topMargin: 4
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.link.name || ""
        color: AppPalette.textSecondary
        size: root.nameSize
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.view) root.view.openQuickLink(root.link.url)
    }
}

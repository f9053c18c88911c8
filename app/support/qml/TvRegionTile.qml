import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// A region of the TV's region grid: flag, name, the number of nodes the TV can run, and a
// chevron; the TV's own region has a thicker primary border.
Rectangle {
    id: root
    property var entry: ({})
    readonly property bool current: entry.current === true
    signal tapped()
    objectName: "tvRegion_" + (entry.code || "")
    radius: 14
    color: hover.containsMouse ? AppPalette.alpha(AppPalette.primary, 0.06) : AppPalette.surface
    border.width: current ? 2 : 1
    border.color: current ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.16)
    // A picture, as on the nodes tab: not every system draws flag emoji.
    CountryFlagImage {
        id: flag
        x: 12
        width: 28
        height: 21
        radius: 4
        anchors.verticalCenter: parent.verticalCenter
        code: root.entry.code || ""
    }
    Column {
        anchors.left: flag.right
        anchors.leftMargin: 8
        anchors.right: chevron.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            width: parent.width
            text: root.entry.label || ""
            color: AppPalette.textPrimary
            size: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("tv_push.node_count", { count: String(root.entry.count || 0) }))
            color: AppPalette.textSecondary
            size: 12
            elide: Text.ElideRight
        }
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        icon: SI.chevronRight
        size: 18
        color: root.current ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.7)
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}

import QtQuick
import Vosk.Shell
import "../common"

// A tile of the activity sheet: an icon in a circle, a title over a subtitle, and a trailing
// spinner, status chip or chevron. A disabled tile ignores taps and is drawn muted.
Rectangle {
    id: root
    property string icon: ""
    property color iconColor: AppPalette.primary
    property string title: ""
    property string subtitle: ""
    property bool tileEnabled: true
    // "spinner", "chip", "chevron" or "".
    property string trailing: "chevron"
    property string chipText: ""
    property var action: null
    implicitHeight: Math.max(72, texts.implicitHeight + 28)
    radius: 20
    color: AppPalette.surface
    // On the sheet's own surface the tile keeps its edge.
    border.width: 1
    border.color: AppPalette.primarySoft

    Rectangle {
        id: circle
        x: 16
        width: 40
        height: 40
        radius: 20
        anchors.verticalCenter: parent.verticalCenter
        color: AppPalette.alpha(root.iconColor, root.tileEnabled ? 0.14 : 0.08)
        Icon { anchors.centerIn: parent; icon: root.icon; size: 20; color: root.iconColor; opacity: root.tileEnabled ? 1 : 0.5 }
    }
    Column {
        id: texts
        anchors.left: circle.right
        anchors.leftMargin: 12
        anchors.right: trailingBox.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: root.title
            size: 15
            font.weight: Font.DemiBold
            color: root.tileEnabled ? AppPalette.textPrimary : AppPalette.textSecondary
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: root.subtitle
            size: 12
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: root.trailing === "chip" ? chip.width : 20
        height: 24
        LoadingSpinner { visible: root.trailing === "spinner"; anchors.centerIn: parent; width: 18; height: 18 }
        Icon { visible: root.trailing === "chevron"; anchors.centerIn: parent; icon: Icons.chevronRight; size: 20; color: AppPalette.textSecondary }
        Pill {
            id: chip
            visible: root.trailing === "chip"
            anchors.centerIn: parent
            outlined: true
            icon: Icons.check
            text: root.chipText
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tileEnabled && root.action !== null
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.action()
    }
}

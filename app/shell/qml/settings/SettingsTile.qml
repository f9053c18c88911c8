import QtQuick
import Vosk.Shell

// A settings row: the icon in a small rounded box, the title over the subtitle, and a trailing
// element. Dimmed rows draw at 45 % and still take taps.
Item {
    id: root
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property bool dimmed: false
    property bool divider: false
    property var tapAction: null
    property alias trailing: trailingHolder.data
    implicitHeight: Math.max(56, texts.implicitHeight + 24)

    Rectangle {
        visible: root.divider
        x: 64
        width: parent.width - 64
        height: 1
        color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: root.divider ? 1 : 0
        radius: 14
        color: AppPalette.textPrimary
        opacity: mouse.pressed ? 0.05 : 0
    }
    Rectangle {
        id: iconBox
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 9
        color: AppPalette.alpha(AppPalette.primary, 0.10)
        opacity: root.dimmed ? 0.45 : 1
        Icon { anchors.centerIn: parent; icon: root.icon; size: 18; color: AppPalette.primary }
    }
    Column {
        id: texts
        anchors.left: iconBox.right
        anchors.leftMargin: 14
        anchors.right: trailingHolder.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        opacity: root.dimmed ? 0.45 : 1
        AppText {
            width: parent.width
            text: root.title
            color: AppPalette.textPrimary
            size: 14
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
        AppText {
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            color: AppPalette.textSecondary
            size: 12
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.tapAction !== null
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapAction()
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// One notice in the notices card: the megaphone badge, the title (bold while unread) with its
// date, two lines of the body's text, and the unread dot or a chevron.
Item {
    id: root
    property var row: ({})
    property bool last: false
    readonly property bool unread: row.unread === true
    signal tapped()
    height: Math.max(68, texts.height + 28)

    Rectangle {
        anchors.fill: parent
        color: AppPalette.textPrimary
        opacity: hover.containsMouse ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }
    Rectangle {
        id: badge
        x: 16
        y: 16
        width: 36
        height: 36
        radius: 18
        color: root.unread ? AppPalette.alpha(AppPalette.primary, 0.12) : AppPalette.surfaceMuted
        Icon {
            anchors.centerIn: parent
            icon: SI.campaign
            size: 18
            color: root.unread ? AppPalette.primary : AppPalette.textSecondary
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        y: 14
        spacing: 4
        Item {
            width: parent.width
            height: titleText.height
            AppText {
                id: titleText
                anchors.left: parent.left
                anchors.right: dateText.left
                anchors.rightMargin: 8
                text: root.row.title || ""
                color: AppPalette.textPrimary
                size: 15
                font.weight: root.unread ? Font.Bold : Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                id: dateText
                anchors.right: parent.right
                anchors.verticalCenter: titleText.verticalCenter
                text: root.row.date || ""
                color: AppPalette.textSecondary
                size: 12
            }
        }
        AppText {
            width: parent.width
            text: root.row.preview || ""
            visible: text !== ""
            color: AppPalette.textSecondary
            size: 13
            lineHeight: 1.3
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        Rectangle {
            visible: root.unread
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: AppPalette.primary
        }
        Icon {
            visible: !root.unread
            anchors.centerIn: parent
            icon: SI.chevronRight
            size: 20
            color: AppPalette.alpha(AppPalette.textSecondary, 0.7)
        }
    }
    Rectangle {
        visible: !root.last
        anchors.bottom: parent.bottom
        x: 64
        width: parent.width - 64
        height: 1
        color: AppPalette.alpha(AppPalette.textSecondary, 0.1)
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}

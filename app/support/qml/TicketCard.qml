import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// One ticket in the list: subject and status, the "Support replied" badge while a reply is
// unseen, the time of the last update. The border is tinted while the ticket waits for the user.
Rectangle {
    id: root
    property var card: ({})
    signal tapped()
    height: column.height + 28
    radius: 16
    color: hover.containsMouse ? Qt.tint(AppPalette.surface, AppPalette.alpha(AppPalette.primary, 0.03)) : AppPalette.surface
    border.width: 1
    border.color: root.card.awaitingUser ? AppPalette.alpha(AppPalette.primary, 0.22) : AppPalette.primarySoft

    Column {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 10
        Item {
            width: parent.width
            height: Math.max(subject.height, chip.height)
            AppText {
                id: subject
                anchors.left: parent.left
                anchors.right: chip.left
                anchors.rightMargin: 10
                text: root.card.title || "—"
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            TicketStatusChip {
                id: chip
                anchors.right: parent.right
                statusKey: root.card.statusKey || ""
                tone: root.card.statusTone || "textSecondary"
            }
        }
        NewReplyBadge { visible: root.card.unseen === true }
        Item {
            width: parent.width
            height: 20
            Icon { id: clock; icon: SI.schedule; size: 15; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                anchors.left: clock.right
                anchors.leftMargin: 6
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.card.updated || "—"
                color: AppPalette.textSecondary
                size: 12
                elide: Text.ElideRight
            }
            Icon { id: chevron; anchors.right: parent.right; icon: SI.chevronRight; size: 18; color: AppPalette.alpha(AppPalette.textSecondary, 0.7); anchors.verticalCenter: parent.verticalCenter }
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}

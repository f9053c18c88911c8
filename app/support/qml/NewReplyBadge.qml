import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// "Support replied": a chip on a light primary tint whose icon pulses while it is on screen.
Rectangle {
    id: root
    height: 26
    width: Math.ceil(badgeRow.implicitWidth) + 22
    radius: 13
    color: AppPalette.alpha(AppPalette.primary, 0.1)
    border.width: 1
    border.color: AppPalette.alpha(AppPalette.primary, 0.25)
    Pulse { id: pulse; item: root; period: 1600 }
    Row {
        id: badgeRow
        anchors.centerIn: parent
        spacing: 6
        Icon {
            icon: SI.markChatUnread
            size: 15
            color: AppPalette.primary
            opacity: 1.0 - 0.5 * pulse.value
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: (Tr.revision, Tr.tr("tickets.reply.newBadge"))
            color: AppPalette.primary
            size: 12
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

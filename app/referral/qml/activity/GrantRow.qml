import QtQuick
import Vosk.Shell
import "../common"
import "../common/ReferralIcons.js" as RI

// One reward the user was granted: its kind's icon, the reward (struck through once revoked),
// the activity and time, and the grant's status.
Rectangle {
    id: root
    property var grant: ({})
    implicitHeight: Math.max(64, texts.implicitHeight + 24)
    radius: 12
    color: AppPalette.surface
    border.width: 1
    border.color: AppPalette.primarySoft
    Tone { id: tones }

    Rectangle {
        id: badge
        x: 14
        width: 36
        height: 36
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        color: AppPalette.surfaceMuted
        Icon { anchors.centerIn: parent; icon: RI.glyph(root.grant.icon); size: 20; color: AppPalette.primary }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: chip.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: root.grant.title || ""
            size: 14
            font.weight: Font.DemiBold
            font.strikeout: root.grant.revoked || false
            color: root.grant.revoked ? AppPalette.textSecondary : AppPalette.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: root.grant.subtitle || ""
            size: 12
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Pill {
        id: chip
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.grant.chip ? root.grant.chip.text : ""
        tone: tones.of(root.grant.chip ? root.grant.chip.tone : "")
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// "/profile/edit": the account header, the reminder and renewal preferences, and the danger
// zone (subscription-token reset, account deletion).
AccountPage {
    id: root
    property QtObject controller: AccountScreens.profileEdit(root)
    title: (Tr.revision, Tr.tr("profile.edit"))
    maxContentWidth: 720

    Column {
        width: parent.width
        spacing: 6
        Rectangle {
            width: 16
            height: 3
            radius: 1.5
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppPalette.accent }
                GradientStop { position: 0.48; color: AppPalette.primary }
                GradientStop { position: 1; color: AppPalette.info }
            }
        }
        AppText {
            width: parent.width
            text: root.controller.email
            color: AppPalette.textPrimary
            size: 18
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            visible: text !== ""
            text: (Tr.revision, root.controller.accountLine)
            color: AppPalette.textSecondary
            size: 12
            wrapMode: Text.Wrap
        }
    }

    ProfileSection {
        width: parent.width
        title: (Tr.revision, Tr.tr("profile.edit.preference"))
        ProfileRow {
            icon: AI.autorenew
            title: (Tr.revision, Tr.tr("profile.edit.autoRenewal"))
            subtitle: (Tr.revision, Tr.tr("profile.edit.autoRenewal.desc"))
            hasSwitch: true
            switchValue: root.controller.autoRenewal
            busy: root.controller.savingKey === "autoRenewal"
            divider: !root.controller.anonymous
            action: function(v) { root.controller.save("autoRenewal", v) }
        }
        ProfileRow {
            visible: !root.controller.anonymous
            height: visible ? implicitHeight : 0
            icon: AI.notifications
            title: (Tr.revision, Tr.tr("profile.edit.remindExpire"))
            subtitle: (Tr.revision, Tr.tr("profile.edit.remindExpire.desc"))
            hasSwitch: true
            switchValue: root.controller.remindExpire
            busy: root.controller.savingKey === "remindExpire"
            action: function(v) { root.controller.save("remindExpire", v) }
        }
        ProfileRow {
            visible: !root.controller.anonymous
            height: visible ? implicitHeight : 0
            icon: AI.dataUsage
            title: (Tr.revision, Tr.tr("profile.edit.remindTraffic"))
            subtitle: (Tr.revision, Tr.tr("profile.edit.remindTraffic.desc"))
            hasSwitch: true
            switchValue: root.controller.remindTraffic
            busy: root.controller.savingKey === "remindTraffic"
            divider: false
            action: function(v) { root.controller.save("remindTraffic", v) }
        }
    }

    ProfileSection {
        width: parent.width
        TapGuard { id: dangerGuard }
        ProfileRow {
            icon: AI.vpnKey
            danger: true
            title: (Tr.revision, Tr.tr("profile.reset_subscribe_token"))
            subtitle: (Tr.revision, Tr.tr("profile.reset_subscribe_token.desc"))
            action: function() { dangerGuard.runGuardedAsync(function() {
                return new Promise(function(resolve) { root.controller.resetSubscribeToken(resolve) }) }) }
        }
        ProfileRow {
            icon: AI.deleteIcon
            danger: true
            divider: false
            title: (Tr.revision, Tr.tr("profile.delete_account"))
            subtitle: (Tr.revision, Tr.tr("profile.delete_account.desc"))
            action: function() { dangerGuard.runGuardedAsync(function() {
                return new Promise(function(resolve) { root.controller.openDeleteSheet(resolve) }) }) }
        }
    }
}

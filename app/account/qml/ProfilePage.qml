import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// The profile tab: who is signed in and on which plan, the two balances, the entries to the
// account's other screens, settings and help, the sign-out and the version lines.
Rectangle {
    id: root
    property QtObject controller: AccountScreens.profile(root)
    // Named navigation, at most once per frame.
    property var navigate: function(route) { AccountScreens.go(route) }
    // The wallet top-up sheet, when the store side provides it.
    property var openTopUp: null
    // The window already clears to this colour under the shell (see ShellPage): no second layer.
    color: !Window.window || Qt.colorEqual(Window.window.color, AppPalette.background) ? "transparent" : AppPalette.background

    function go(route) { root.navigate(route) }

    Item {
        id: titleBar
        width: parent.width
        height: 56
        Rectangle {
            id: brandBar
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 20
            radius: 2
            gradient: Gradient {
                GradientStop { position: 0; color: AppPalette.accent }
                GradientStop { position: 0.48; color: AppPalette.primary }
                GradientStop { position: 1; color: AppPalette.info }
            }
        }
        AppText {
            anchors.left: brandBar.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr("profile.title"))
            color: AppPalette.textPrimary
            size: 22
            font.weight: Font.Bold
        }
    }

    RefreshWrapper {
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        flickable: list
        minIntervalMs: 60000
        refreshAction: function() { root.controller.refresh() }
        Flickable {
            id: list
            anchors.fill: parent
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            Column {
                id: body
                width: Math.min(1080, list.width - 32)
                x: (list.width - width) / 2
                y: 8
                spacing: 16

                // Header: e-mail, plan line, membership badge.
                Column {
                    width: parent.width
                    spacing: 4
                    AppText {
                        width: parent.width
                        text: root.controller.email
                        color: AppPalette.textPrimary
                        size: 20
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        AppText {
                            id: planText
                            width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                            text: (Tr.revision, root.controller.planLine)
                            color: AppPalette.textSecondary
                            size: 13
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            id: badge
                            visible: root.controller.showBadge
                            height: 22
                            width: badgeRow.implicitWidth + 16
                            radius: 11
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#F6C453" }
                                GradientStop { position: 1; color: "#E08A2E" }
                            }
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 4
                                Icon { icon: AI.premium; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                AppText { text: (Tr.revision, Tr.tr("plans.membership.badge")); color: "white"; size: 11; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }

                // Balance card: wallet and commission.
                Rectangle {
                    width: parent.width
                    height: 112
                    radius: 16
                    color: AppPalette.surface
                    border.color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
                    Row {
                        anchors.fill: parent
                        BalanceTile {
                            width: (parent.width - 1) / 2
                            height: parent.height
                            label: (Tr.revision, Tr.tr("profile.balance"))
                            amount: root.controller.balanceText
                            icon: AI.savings
                            chipIcon: AI.add
                            chipLabel: (Tr.revision, Tr.tr("profile.balance.topup"))
                            action: function() { if (root.openTopUp) root.openTopUp() }
                        }
                        DividerLine { vertical: true; y: 10; height: parent.height - 20; color: AppPalette.alpha(AppPalette.textSecondary, 0.2) }
                        BalanceTile {
                            width: (parent.width - 1) / 2
                            height: parent.height
                            label: (Tr.revision, Tr.tr("profile.commission"))
                            amount: root.controller.commissionText
                            icon: AI.handshake
                            chipIcon: AI.tune
                            chipLabel: (Tr.revision, Tr.tr("profile.commission.manage"))
                            action: function() { root.navigate("/invite") }
                        }
                    }
                }

                ProfileSection {
                    width: parent.width
                    title: (Tr.revision, Tr.tr("profile.settings"))
                    ProfileRow { icon: AI.tune; title: (Tr.revision, Tr.tr("profile.vpnSettings")); subtitle: (Tr.revision, Tr.tr("profile.vpnSettings.desc")); action: function() { root.go("/settings/vpn") } }
                    ProfileRow { icon: AI.language; title: (Tr.revision, Tr.tr("profile.language")); subtitle: (Tr.revision, root.controller.localeLabel); divider: Desktop.launchAtStartupSupported; action: function() { root.controller.openLanguageSheet() } }
                    ProfileRow { objectName: "launchAtStartupRow"; visible: Desktop.launchAtStartupSupported; icon: AI.power; title: (Tr.revision, Tr.tr("desktop.launch_at_startup")); hasSwitch: true; switchValue: Desktop.launchAtStartup; divider: false; action: function(on) { Desktop.setLaunchAtStartup(on) } }
                }
                ProfileSection {
                    width: parent.width
                    title: (Tr.revision, Tr.tr("profile.activity"))
                    ProfileRow { icon: AI.personAdd; title: (Tr.revision, Tr.tr("profile.invite")); subtitle: (Tr.revision, Tr.tr("profile.invite.desc")); action: function() { root.go("/invite") } }
                    ProfileRow { icon: AI.receipt; title: (Tr.revision, Tr.tr("profile.orders")); subtitle: (Tr.revision, Tr.tr("profile.orders.desc")); action: function() { root.go("/orders") } }
                    ProfileRow { icon: AI.wallet; title: (Tr.revision, Tr.tr("profile.balance_log")); subtitle: (Tr.revision, Tr.tr("profile.balance_log.desc")); action: function() { root.go("/balance-log") } }
                    ProfileRow { icon: AI.supportAgent; title: (Tr.revision, Tr.tr("profile.tickets")); subtitle: (Tr.revision, Tr.tr("profile.tickets.desc")); pill: root.controller.unseenReply ? (Tr.revision, Tr.tr("profile.tickets.hint.reply")) : ""; action: function() { root.go("/tickets") } }
                    ProfileRow { icon: AI.barChart; title: (Tr.revision, Tr.tr("profile.traffic_log")); subtitle: (Tr.revision, Tr.tr("profile.traffic_log.desc")); divider: false; action: function() { root.go("/traffic-log") } }
                }
                ProfileSection {
                    width: parent.width
                    title: (Tr.revision, Tr.tr("profile.account"))
                    ProfileRow { icon: AI.personOutline; title: (Tr.revision, Tr.tr("profile.edit")); subtitle: (Tr.revision, Tr.tr("profile.edit.desc")); action: function() { root.go("/profile/edit") } }
                    ProfileRow { icon: AI.lockReset; title: (Tr.revision, Tr.tr("profile.password")); subtitle: (Tr.revision, Tr.tr("profile.password.desc")); action: function() { root.go("/profile/password") } }
                    ProfileRow { icon: AI.verifiedUser; title: (Tr.revision, Tr.tr("profile.totp")); subtitle: (Tr.revision, Tr.tr(root.controller.totpEnabled ? "totp.status.on" : "totp.status.off")); action: function() { root.go("/profile/totp") } }
                    ProfileRow { icon: AI.devices; title: (Tr.revision, Tr.tr("profile.devices")); subtitle: (Tr.revision, Tr.tr("profile.devices.desc")); divider: false; action: function() { root.go("/profile/devices") } }
                }
                ProfileSection {
                    width: parent.width
                    title: (Tr.revision, Tr.tr("profile.help"))
                    ProfileRow { icon: AI.headset; title: (Tr.revision, Tr.tr("profile.support")); action: function() {
                        AppDialogs.confirm({ title: Tr.tr("support.hint.title"), message: Tr.tr("support.hint.body"), confirmLabel: Tr.tr("support.hint.continue") },
                                           function(ok) { if (ok) root.navigate("/tickets") }) } }
                    ProfileRow { icon: AI.description; title: (Tr.revision, Tr.tr("profile.terms")); action: function() { root.controller.openTerms() } }
                    ProfileRow { icon: AI.privacyTip; title: (Tr.revision, Tr.tr("profile.privacy")); action: function() { root.controller.openPrivacy() } }
                    ProfileRow { icon: AI.publicGlobe; title: (Tr.revision, Tr.tr("profile.website")); divider: false; action: function() { root.controller.openWebsite() } }
                }

                Item { width: 1; height: 8 }
                SignOutTile { width: parent.width; controller: signOut }

                Column {
                    width: parent.width
                    visible: (Tr.revision, root.controller.versionLine) !== ""
                    spacing: 4
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: (Tr.revision, root.controller.versionLine)
                        color: AppPalette.textSecondary
                        size: 12
                    }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        opacity: 0.6
                        text: (Tr.revision, root.controller.ruleSetLine)
                        color: AppPalette.textSecondary
                        size: 12
                    }
                }
            }
        }
    }
    // The sign-out tile's confirmation runs through the maintenance controller.
    property QtObject signOut: AccountScreens.profileEdit(root)
}

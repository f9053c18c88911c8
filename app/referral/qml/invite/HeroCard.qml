import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// The commission the user can move, the rebate rate, the ways to move it and the referral
// numbers.
Rectangle {
    id: root
    property QtObject controller
    implicitHeight: column.implicitHeight + 40
    radius: 20
    gradient: Gradient {
        GradientStop { position: 0; color: AppPalette.alpha(AppPalette.primary, 0.16) }
        GradientStop { position: 1; color: AppPalette.surface }
    }
    border.width: 1
    border.color: AppPalette.primarySoft

    component Stat: Column {
        property string value: ""
        property bool money: false
        property string label: ""
        spacing: 4
        AmountText {
            visible: parent.money
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width)
            text: parent.value
            pixelSize: 16
            weight: Font.Bold
        }
        AppText {
            visible: !parent.money
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.value
            size: 16
            font.weight: Font.Bold
            color: AppPalette.textPrimary
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.label
            size: 12
            color: AppPalette.textSecondary
        }
    }

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 14
        Item {
            width: parent.width
            height: 28
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Icon { icon: RI.wallet; size: 20; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    text: (Tr.revision, Tr.tr("invite.hero.availableLabel"))
                    size: 14
                    color: AppPalette.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Rectangle {
                id: rateChip
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                width: rateRow.implicitWidth + 20
                radius: 14
                color: AppPalette.alpha(AppPalette.primary, 0.12)
                Row {
                    id: rateRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        visible: root.controller.bonusShown
                        icon: RI.bolt
                        size: 14
                        color: AppPalette.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    AppText {
                        text: (Tr.revision, Tr.tr("invite.rate", { pct: String(root.controller.effectiveRate) }))
                        size: 12
                        font.weight: Font.DemiBold
                        color: AppPalette.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon { icon: RI.info; size: 14; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: ReferralScreens.openRateSheet(root.controller)
                }
            }
        }
        AmountText {
            width: parent.width
            text: ReferralScreens.money(root.controller.available)
            pixelSize: 34
            weight: Font.Bold
            color: AppPalette.textPrimary
        }
        Row {
            id: actions
            visible: root.controller.transferOffered || root.controller.withdrawOffered
            width: parent.width
            spacing: 10
            readonly property int count: (root.controller.transferOffered ? 1 : 0) + (root.controller.withdrawOffered ? 1 : 0)
            PrimaryButton {
                visible: root.controller.transferOffered
                width: (actions.width - (actions.count - 1) * actions.spacing) / Math.max(1, actions.count)
                label: (Tr.revision, Tr.tr("invite.transfer.cta"))
                icon: RI.swap
                action: function() { ReferralScreens.openTransfer(root.controller) }
            }
            SecondaryButton {
                visible: root.controller.withdrawOffered
                width: (actions.width - (actions.count - 1) * actions.spacing) / Math.max(1, actions.count)
                label: (Tr.revision, Tr.tr("invite.withdraw.cta"))
                icon: RI.bank
                action: function() { ReferralScreens.openWithdraw(root.controller) }
            }
        }
        Row {
            width: parent.width
            height: 48
            Stat {
                width: (parent.width - 2) / 3
                value: String(root.controller.invited)
                label: (Tr.revision, Tr.tr("invite.stat.invited"))
            }
            Rectangle { width: 1; height: 36; anchors.verticalCenter: parent.verticalCenter; color: AppPalette.primarySoft }
            Stat {
                width: (parent.width - 2) / 3
                money: true
                value: ReferralScreens.money(root.controller.settled)
                label: (Tr.revision, Tr.tr("invite.stat.settled"))
            }
            Rectangle { width: 1; height: 36; anchors.verticalCenter: parent.verticalCenter; color: AppPalette.primarySoft }
            Stat {
                width: (parent.width - 2) / 3
                money: true
                value: ReferralScreens.money(root.controller.pending)
                label: (Tr.revision, Tr.tr("invite.stat.pending"))
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// How the rebate rate comes about: the base rate, a membership's bonus, the total.
Column {
    id: root
    property var sheet
    property QtObject controller
    readonly property string pct: controller ? String(controller.effectiveRate) : "0"
    spacing: 14
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    readonly property real inner: width - 40

    component Line: Item {
        property string label: ""
        property string value: ""
        property color tone: AppPalette.textPrimary
        property bool strong: false
        property bool bolt: false
        width: root.inner - 32
        height: 32
        AppText { anchors.verticalCenter: parent.verticalCenter; text: parent.label; size: 14; color: AppPalette.textSecondary; font.weight: parent.strong ? Font.Bold : Font.Normal }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Icon { visible: parent.parent.bolt; icon: RI.bolt; size: 14; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: parent.parent.value; size: parent.parent.strong ? 16 : 14; font.weight: parent.parent.strong ? Font.Bold : Font.DemiBold; color: parent.parent.tone; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("invite.rate.sheet.headline", { pct: root.pct }))
        size: 17
        font.weight: Font.Bold
        color: AppPalette.textPrimary
        wrapMode: Text.Wrap
    }
    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("invite.rate.sheet.body", { pct: root.pct }))
        size: 13
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
    }
    Rectangle {
        width: root.inner
        height: lines.implicitHeight + 24
        radius: 14
        color: AppPalette.surfaceMuted
        Column {
            id: lines
            x: 16
            y: 12
            Line { label: (Tr.revision, Tr.tr("invite.rate.sheet.base")); value: String(root.controller.baseRate) + "%" }
            Line {
                visible: root.controller.bonusShown
                label: (Tr.revision, Tr.tr("invite.rate.sheet.membership"))
                value: "+" + String(root.controller.bonus) + "%"
                tone: AppPalette.primary
                bolt: true
            }
            Rectangle { width: root.inner - 32; height: 1; color: AppPalette.primarySoft }
            Line { label: (Tr.revision, Tr.tr("invite.rate.sheet.total")); value: root.pct + "%"; strong: true }
        }
    }
    Row {
        visible: !root.controller.bonusShown && root.controller.partnerPlansOffered
        width: root.inner
        spacing: 8
        Icon { icon: RI.bolt; size: 16; color: AppPalette.primary }
        AppText {
            width: parent.width - 24
            text: (Tr.revision, Tr.tr("invite.rate.sheet.membershipHint"))
            size: 13
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Referral
import "qrc:/account/qml"
import "../common"
import "../common/ReferralIcons.js" as RI

// "/invite": the referral programme — the commission and its ways out, the rebate rate, the
// codes with copy and share, custom client builds or the membership offers, and the history of
// commissions.
AccountPage {
    id: root
    property QtObject controller: ReferralScreens.invite(root)
    property QtObject builds: ReferralScreens.customBuilds(root, root.controller)
    readonly property var codes: (Tr.revision, controller.codes)
    // PageState: 0 idle, 1 loading, 2 loaded, 3 error.
    readonly property int pageState: controller.status
    readonly property bool firstLoad: codes.length === 0 && (pageState === 1 || pageState === 0)
    readonly property bool failed: codes.length === 0 && pageState === 3
    title: (Tr.revision, Tr.tr("invite.title"))
    refreshAction: function() { root.controller.reloadNow() }
    maxContentWidth: 640
    // The custom builds' status poll rests while the page or its window is hidden.
    Binding {
        target: root.builds
        property: "pageShown"
        value: root.Showing.shown
        when: root.builds !== null
    }

    Connections {
        target: root.flickable
        function onContentYChanged() {
            var f = root.flickable
            root.controller.onScrolled(f.contentY, Math.max(0, f.contentHeight - f.height), 240)
        }
    }

    LoadingSpinner {
        visible: root.firstLoad
        anchors.horizontalCenter: parent.horizontalCenter
    }
    ErrorState {
        visible: root.failed
        width: parent.width
        height: 300
        message: root.controller.error
        retryAction: function() { root.controller.reloadNow() }
    }
    HeroCard {
        visible: !root.firstLoad && !root.failed
        width: parent.width
        controller: root.controller
    }
    Rectangle {
        id: partnerBanner
        visible: !root.firstLoad && !root.failed && !root.controller.promoter && root.controller.partnerPlansOffered
        width: parent.width
        height: 56
        radius: 16
        color: AppPalette.alpha(AppPalette.accent, 0.12)
        Row {
            x: 16
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Icon { icon: RI.bolt; size: 20; color: AppPalette.accent; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                width: partnerBanner.width - 80
                text: (Tr.revision, Tr.tr("invite.partnerUpsell"))
                size: 13
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Icon { anchors.right: parent.right; anchors.rightMargin: 14; anchors.verticalCenter: parent.verticalCenter; icon: RI.chevronRight; size: 20; color: AppPalette.textSecondary }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: ReferralScreens.openPartnerPlan(false) }
    }
    SectionHeader {
        visible: !root.firstLoad && !root.failed
        title: (Tr.revision, Tr.tr("invite.codes.title"))
        actionLabel: (Tr.revision, Tr.tr("invite.codes.new"))
        actionIcon: RI.add
        busy: root.controller.creatingCode
        action: function() { root.controller.createCodeNow() }
    }
    CodesBox {
        visible: !root.firstLoad && !root.failed
        codes: root.codes
    }
    CustomBuildSection {
        visible: !root.firstLoad && !root.failed && root.builds !== null && root.codes.length > 0 && root.builds.selectedCode >= 0
        width: parent.width
        builds: root.builds
        codes: root.codes
    }
    BuildPromoCard {
        visible: !root.firstLoad && !root.failed && root.builds !== null && !(root.codes.length > 0 && root.builds.selectedCode >= 0)
        width: parent.width
        text: (Tr.revision, Tr.tr("invite.build.needCode.desc"))
        buttonLabel: (Tr.revision, Tr.tr("invite.build.needCode.cta"))
        busy: root.controller.creatingCode
        action: function() { root.controller.createCodeNow() }
    }
    BuildPromoCard {
        visible: !root.firstLoad && !root.failed && root.builds === null && root.controller.buildPlansOffered
        width: parent.width
        text: (Tr.revision, Tr.tr("invite.build.upsell.desc"))
        buttonLabel: (Tr.revision, Tr.tr("invite.build.upsell.cta"))
        action: function() { ReferralScreens.openPartnerPlan(true) }
    }
    SectionHeader {
        visible: !root.firstLoad && !root.failed
        title: (Tr.revision, Tr.tr("invite.commissions.title"))
        actionLabel: (Tr.revision, Tr.tr("commissionLog.entry"))
        actionIcon: RI.receipt
        action: function() { ReferralScreens.go("/balance-log", { tab: "commission" }) }
    }
    CommissionBox {
        visible: !root.firstLoad && !root.failed
        controller: root.controller
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The plans tab: the title with the discount chip, gift card, refresh and help actions; the
// kind switch when both traffic packs and memberships are sold; the pack categories when both
// have plans; the withdrawn-plan notice; and the plan lists.
Rectangle {
    id: root
    property QtObject model: StoreActions.plansPage(root)
    // The window already clears to this colour under the shell (see ShellPage): no second layer.
    color: !Window.window || Qt.colorEqual(Window.window.color, AppPalette.background) ? "transparent" : AppPalette.background
    readonly property var discount: root.model ? (root.model.discountTotal, root.model.discountSummary()) : ({})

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
            text: (Tr.revision, Tr.tr("plans.title"))
            color: AppPalette.textPrimary
            size: 22
            font.weight: Font.Bold
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            DiscountChip {
                objectName: "discountChip"
                visible: root.model && root.model.discountTotal > 0
                anchors.verticalCenter: parent.verticalCenter
                pct: root.model ? root.model.discountTotal : 0
                from: root.discount.fromMembership ? root.discount.accent : AppPalette.brandAccent
                to: root.discount.fromMembership ? root.discount.accentEnd : AppPalette.brandPrimary
                action: function() { root.model.openDiscount() }
            }
            IconCircleButton {
                objectName: "redeemButton"
                visible: root.model && root.model.showGiftcard
                icon: "\ue8f6"
                tooltip: (Tr.revision, Tr.tr("plans.redeem.action"))
                action: function() { root.model.openRedeem() }
            }
            RefreshIconButton {
                refreshAction: function() { if (root.model) root.model.reload() }
            }
            IconCircleButton {
                objectName: "helpButton"
                icon: "\ue8fd"
                tooltip: (Tr.revision, Tr.tr("plans.help"))
                action: function() { root.model.openHelp() }
            }
        }
    }

    ContentWidth {
        id: body
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1080
        readonly property real inner: Math.min(maxWidth, Math.max(0, width - 32))

        ErrorState {
            visible: root.model && root.model.status === 3 && !root.model.hasPlans
            width: body.inner
            height: body.height
            message: root.model ? root.model.errorText : ""
            retryAction: function() { root.model.reload() }
        }

        Column {
            id: content
            visible: root.model && !(root.model.status === 3 && !root.model.hasPlans)
            width: body.inner
            height: body.height
            spacing: 12
            PlanKindTabs {
                id: kindTabs
                visible: root.model && root.model.bothKinds
                width: parent.width
                kind: root.model ? root.model.kind : 0
                chooseAction: function(k) { root.model.selectKind(k) }
            }
            Item {
                id: pages
                width: parent.width
                height: content.height - (kindTabs.visible ? kindTabs.height + 12 : 0)
                clip: true
                readonly property bool membersShown: root.model !== null && (root.model.kind === 1 || !root.model.hasPlans && root.model.status !== 1)
                // Each page keeps its own place on the strip: a Row would close the gap of the
                // hidden page and move the shown one out of view.
                Item {
                    id: strip
                    width: pages.width * 2
                    height: pages.height
                    x: pages.membersShown ? -pages.width : 0
                    Behavior on x { NumberAnimation { id: slide; duration: 260; easing.type: Easing.OutCubic } }
                    Column {
                        id: packSection
                        // Only the shown page takes part, but both are there while they slide.
                        visible: !pages.membersShown || slide.running
                        width: pages.width
                        height: pages.height
                        spacing: 10
                        DelistedNotice {
                            visible: root.model !== null && root.model.delisted
                            width: parent.width
                            name: root.model ? root.model.delistedName : ""
                        }
                        PackTabs {
                            id: packTabs
                            visible: root.model !== null && root.model.showPackTabs
                            width: parent.width
                            tab: root.model ? root.model.packTab : 0
                            subscriptionCount: root.model ? root.model.subscriptionCount : 0
                            lifetimeCount: root.model ? root.model.lifetimeCount : 0
                            chooseAction: function(t) { root.model.selectPackTab(t) }
                        }
                        PlanList {
                            id: packList
                            objectName: "packList"
                            width: parent.width
                            height: pages.height - y
                            model: root.model
                            cards: root.model ? root.model.packCards : null
                            listKey: root.model ? root.model.packListKey : ""
                        }
                    }
                    PlanList {
                        id: memberList
                        objectName: "memberList"
                        x: pages.width
                        visible: pages.membersShown || slide.running
                        width: pages.width
                        height: pages.height
                        model: root.model
                        partner: true
                        cards: root.model ? root.model.memberCards : null
                        listKey: "partner"
                    }
                }
            }
        }
    }

    // A plan asked for from elsewhere (or the account's current plan after a purchase): its
    // card is brought into view and then blinks.
    Connections {
        target: root.model
        function onRevealRequested(planId, listKey, alignment) {
            reveal.planId = planId
            reveal.listKey = listKey
            reveal.alignment = alignment
            reveal.restart()
        }
    }
    Timer {
        id: reveal
        property var planId: -1
        property string listKey: ""
        property real alignment: 0.1
        interval: 16
        onTriggered: {
            var list = listKey === "partner" ? memberList : packList
            var found = list.reveal(planId, alignment, 260)
            pulseLater.interval = found ? 260 + 150 : 300
            pulseLater.planId = planId
            pulseLater.restart()
        }
    }
    Timer {
        id: pulseLater
        property var planId: -1
        onTriggered: if (root.model) root.model.plans.pulsePlanId = planId
    }
    // The account's current plan changed while the page is up (after a purchase).
    property var lastCurrent: -1
    Connections {
        target: root.model
        function onChanged() {
            var current = root.model.currentPlanId
            if (current === root.lastCurrent) return
            var previous = root.lastCurrent
            root.lastCurrent = current
            if (previous < 0 || current < 0 || !packList.hasCard(current)) return
            reveal.planId = current
            reveal.listKey = root.model.packListKey
            reveal.alignment = 0.02
            reveal.restart()
        }
    }
}

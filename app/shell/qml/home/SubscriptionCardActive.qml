import QtQuick
import Vosk
import Vosk.Shell

// The active plan: badge and action, the data left (or the depleted strip), the usage bar,
// and the expiry and reset lines; an expiring plan gets the countdown as the card's footer.
// Compact: one row of badge, data left with its bar, expiry and action.
AppCard {
    id: root
    property SubscriptionCardModel model
    property bool compact: false
    readonly property color barColor: AppPalette[root.model.barRole]

    footer: !compact && model.warn ? countdown : null
    Component {
        id: countdown
        SubscriptionCardCountdownStrip {
            objectName: "countdownStrip"
            model: root.model
            action: function() { root.model.runAction() }
        }
    }

    Loader {
        width: parent.width
        sourceComponent: root.compact ? compactBody : fullBody
    }

    Component {
        id: fullBody
        Column {
            spacing: 12
            Item {
                width: parent.width
                height: Math.max(badge.height, action.height)
                SubscriptionCardPlanBadge {
                    id: badge
                    objectName: "planBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.planName
                    maxWidth: parent.width - action.width - 8
                }
                TextLinkButton {
                    id: action
                    objectName: "cardAction"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: root.model.actionLabel
                    action: function() { root.model.runAction() }
                }
            }
            SubscriptionCardDepletedStrip {
                objectName: "depletedStrip"
                visible: root.model.depleted
                width: parent.width
                action: function() { root.model.showDepletedOptions() }
            }
            Item {
                visible: !root.model.depleted
                width: parent.width
                height: remaining.height
                AppText {
                    id: remaining
                    objectName: "remaining"
                    width: Math.min(implicitWidth, parent.width - (used.visible ? used.implicitWidth + 12 : 0))
                    text: root.model.remainingText
                    color: AppPalette.textPrimary
                    size: 22
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppText {
                    anchors.left: remaining.right
                    anchors.leftMargin: 6
                    anchors.right: used.left
                    anchors.rightMargin: 8
                    anchors.baseline: remaining.baseline
                    visible: root.model.limited
                    text: root.model.remainingOfText
                    color: AppPalette.textSecondary
                    size: 13
                    elide: Text.ElideRight
                }
                AppText {
                    id: used
                    anchors.right: parent.right
                    anchors.baseline: remaining.baseline
                    visible: root.model.limited
                    text: root.model.usedPctText
                    color: AppPalette.textSecondary
                    size: 13
                }
            }
            Rectangle {
                objectName: "usageBar"
                visible: root.model.limited && !root.model.depleted
                width: parent.width
                height: 4
                radius: 2
                color: AppPalette.surfaceMuted
                Rectangle {
                    width: parent.width * root.model.remainingFraction
                    height: parent.height
                    radius: 2
                    color: root.barColor
                }
            }
            Item {
                width: parent.width
                height: 24
                SubscriptionCardInfoRow {
                    width: (parent.width - 1) / 2
                    icon: "\ue878"  // calendar
                    label: Tr.revision, Tr.tr("home.sub.expiry")
                    value: root.model.expiryText
                    valueColor: root.model.warn ? AppPalette.danger : AppPalette.textPrimary
                    hint: Tr.revision, Tr.tr("home.sub.expiryHint")
                }
                Rectangle {
                    x: (parent.width - 1) / 2
                    width: 1
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppPalette.primarySoft
                }
                SubscriptionCardInfoRow {
                    x: (parent.width - 1) / 2 + 1
                    width: (parent.width - 1) / 2
                    icon: "\ue627"  // sync
                    label: Tr.revision, Tr.tr("home.sub.nextReset")
                    value: root.model.resetLine
                    hint: Tr.revision, Tr.tr("home.sub.resetHint")
                }
            }
        }
    }

    Component {
        id: compactBody
        Item {
            height: Math.max(badge.height, action.height, usage.height)
            SubscriptionCardPlanBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.planName
                // Gives way first when the row runs out of space.
                maxWidth: Math.max(48, Math.min(160, parent.width - action.width - expiry.implicitWidth - 120))
            }
            Column {
                id: usage
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: expiry.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                AppText {
                    width: parent.width
                    text: root.model.remainingText
                    color: AppPalette.textPrimary
                    size: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: root.model.limited
                    width: parent.width
                    height: 4
                    radius: 2
                    color: AppPalette.surfaceMuted
                    Rectangle {
                        width: parent.width * root.model.remainingFraction
                        height: parent.height
                        radius: 2
                        color: root.barColor
                    }
                }
            }
            AppText {
                id: expiry
                anchors.right: action.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.expiryText
                color: root.model.warn ? AppPalette.danger : AppPalette.textPrimary
                size: 13
            }
            TextLinkButton {
                id: action
                objectName: "cardAction"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: root.model.actionLabel
                action: function() { root.model.runAction() }
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The subscription card of short windows: the whole card is one tap target.
Item {
    id: root
    property QtObject tabs: null
    property SubscriptionCardModel model: SubscriptionCardModel { tabs: root.tabs }
    readonly property string form: model.form

    implicitHeight: card.implicitHeight
    AppCard {
        id: card
        width: root.width
        height: root.height > 0 ? root.height : implicitHeight
        insets: 12
        tapAction: {
            switch (root.form) {
            case "empty": return function() { root.model.openPlans() }
            case "expired": return function() { root.model.renewShort() }
            case "active": return function() { root.model.openPlans() }
            default: return null
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Rectangle {
                visible: root.form === "skeleton"
                width: 80
                height: 16
                radius: 6
                color: AppPalette.surfaceMuted
            }
            Row {
                visible: root.form === "empty"
                spacing: 8
                Icon { icon: "\uf1cc"; size: 18; color: AppPalette.primary }
                AppText {
                    text: Tr.revision, Tr.tr("home.sub.empty.title")
                    color: AppPalette.textPrimary
                    size: 14
                    font.weight: Font.DemiBold
                }
            }
            Row {
                visible: root.form === "expired" || root.form === "active"
                width: parent.width
                spacing: 8
                SubscriptionCardPlanBadge {
                    id: shortBadge
                    text: root.model.planName
                    tint: root.form === "expired" || root.model.depleted ? AppPalette.danger : AppPalette.primary
                    maxWidth: root.form === "active" ? parent.width * 0.6 : parent.width
                }
                AppText {
                    visible: root.form === "active"
                    anchors.verticalCenter: shortBadge.verticalCenter
                    width: parent.width - shortBadge.width - 8
                    text: root.model.expiryText
                    color: AppPalette.textSecondary
                    size: 12
                    elide: Text.ElideRight
                }
            }
            AppText {
                visible: root.form === "expired"
                text: Tr.revision, Tr.tr("home.sub.status.expired")
                color: AppPalette.danger
                size: 13
            }
            AppText {
                visible: root.form === "active"
                width: parent.width
                text: root.model.remainingText
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Rectangle {
                visible: root.form === "active" && root.model.limited
                width: parent.width
                height: 4
                radius: 2
                color: AppPalette.surfaceMuted
                Rectangle {
                    width: parent.width * root.model.remainingFraction
                    height: parent.height
                    radius: 2
                    color: AppPalette[root.model.barRole]
                }
            }
            Row {
                visible: root.form === "active"
                spacing: 4
                Icon { icon: "\ue627"; size: 14; color: AppPalette.textSecondary }
                AppText {
                    text: (Tr.revision, Tr.tr("home.sub.nextReset")) + " " + root.model.resetLine
                    color: AppPalette.textSecondary
                    size: 12
                }
            }
        }
    }
}

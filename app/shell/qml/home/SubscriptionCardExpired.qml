import QtQuick
import Vosk
import Vosk.Shell

// An expired plan: the "Expired" badge and the plan's name, when it ended, and renew (or browse
// the plans when the plan cannot be renewed).
AppCard {
    id: root
    property SubscriptionCardModel model

    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: badge.height
            SubscriptionCardPlanBadge {
                id: badge
                text: Tr.revision, Tr.tr("home.sub.status.expired")
                tint: AppPalette.danger
                maxWidth: parent.width / 2
            }
            AppText {
                anchors.left: badge.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: badge.verticalCenter
                text: root.model.planName
                color: AppPalette.textSecondary
                size: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppText {
            width: parent.width
            text: root.model.expiredBody
            color: AppPalette.textSecondary
            size: 13
            wrapMode: Text.Wrap
        }
        SubscriptionCardActionRow {
            objectName: "expiredAction"
            width: parent.width
            icon: root.model.renewable ? "\ue863" : "\uf1cc"
            label: Tr.revision, Tr.tr(root.model.renewable ? "home.sub.expired.renew" : "home.sub.expired.browse")
            action: function() { if (root.model.renewable) root.model.renew(); else root.model.openPlans() }
        }
    }
}

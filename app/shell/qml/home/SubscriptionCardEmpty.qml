import QtQuick
import Vosk
import Vosk.Shell

// No plan: a shopping-bag mark, "No active plan" and the way to the plans tab.
AppCard {
    id: root
    property SubscriptionCardModel model

    Item {
        width: parent.width
        height: Math.max(44, texts.height)
        Rectangle {
            id: mark
            width: 44
            height: 44
            radius: 22
            anchors.verticalCenter: parent.verticalCenter
            color: AppPalette.alpha(AppPalette.primary, 0.12)
            Icon { anchors.centerIn: parent; icon: "\uf1cc"; size: 22; color: AppPalette.primary }
        }
        Column {
            id: texts
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: shop.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText {
                width: parent.width
                text: Tr.revision, Tr.tr("home.sub.empty.title")
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            AppText {
                width: parent.width
                text: Tr.revision, Tr.tr("home.sub.empty.subtitle")
                color: AppPalette.textSecondary
                size: 13
                wrapMode: Text.Wrap
            }
        }
        TextLinkButton {
            id: shop
            objectName: "shopButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: Tr.revision, Tr.tr("home.sub.buy")
            action: function() { root.model.openPlans() }
        }
    }
}

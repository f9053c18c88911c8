import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// The home's activity sheet: the daily check-in, the way to the invitations, and the first
// three ongoing activities with the way on to the activity centre. Everything that leads away
// closes the sheet first.
Column {
    id: root
    property var sheet
    property QtObject checkin: ReferralScreens.checkinCard(root)
    property QtObject feed: ReferralScreens.activityFeed(root)
    readonly property var cards: (Tr.revision, feed.cards)
    spacing: 12
    leftPadding: 16
    rightPadding: 16
    bottomPadding: 16
    readonly property real inner: width - 32

    function closeThen(route) {
        if (root.sheet) root.sheet.close()
        ReferralScreens.go(route)
    }

    SheetTile {
        width: root.inner
        icon: RI.giftcard
        title: (Tr.revision, Tr.tr("activity.checkin.title"))
        subtitle: (Tr.revision, root.checkin.subtitle)
        tileEnabled: root.checkin.enabled
        trailing: root.checkin.trailing === "spinner" ? "spinner"
                : root.checkin.trailing === "chevron" ? "chevron" : "chip"
        chipText: (Tr.revision, root.checkin.chipText)
        action: function() { root.checkin.tap() }
    }
    SheetTile {
        width: root.inner
        icon: RI.groupAdd
        iconColor: AppPalette.accent
        title: (Tr.revision, Tr.tr("activity.invite.title"))
        subtitle: (Tr.revision, Tr.tr("activity.invite.subtitle"))
        action: function() { root.closeThen("/invite") }
    }
    Item {
        visible: root.cards.length > 0
        width: root.inner
        height: 32
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr("activity.center.sheet.section"))
            size: 15
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText { text: (Tr.revision, Tr.tr("activity.center.sheet.viewAll")); size: 13; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
            Icon { icon: Icons.chevronRight; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.closeThen("/activity-center")
        }
    }
    Repeater {
        model: root.cards.slice(0, 3)
        ActivityCard {
            width: root.inner
            outlined: true
            card: modelData
            tapAction: function() { root.closeThen("/activity-center") }
            beforeAction: function() { if (root.sheet) root.sheet.close() }
        }
    }
}

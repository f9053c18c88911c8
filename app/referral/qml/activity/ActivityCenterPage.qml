import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// "/activity-center": the ongoing activities and the rewards they granted the user; the
// argument {"tab": "rewards"} opens the second tab.
TabbedPage {
    id: root
    property var tab
    property QtObject feed: ReferralScreens.activityFeed(root)
    property QtObject grants: null
    title: (Tr.revision, Tr.tr("activity.center.title"))
    tabTitles: [(Tr.revision, Tr.tr("activity.center.tab.ongoing")), (Tr.revision, Tr.tr("activity.center.tab.rewards"))]
    currentIndex: tab === "rewards" ? 1 : 0

    firstTab: Item {
        id: ongoing
        readonly property var cards: (Tr.revision, root.feed.cards)
        readonly property bool listed: root.feed.loaded
        Component.onCompleted: root.feed.ensureLoaded()
        RefreshWrapper {
            anchors.fill: parent
            flickable: list
            minIntervalMs: 60000
            refreshAction: function() { root.feed.refresh() }
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                spacing: 10
                topMargin: 12
                bottomMargin: 16
                model: ongoing.listed ? ongoing.cards : []
                delegate: Item {
                    width: list.width
                    height: card.height
                    ActivityCard {
                        id: card
                        width: Math.min(720, list.width - 32)
                        x: (list.width - width) / 2
                        card: modelData
                        tapAction: function() { ReferralScreens.openActivityDetail(root.feed.detail(modelData.index)) }
                    }
                }
                Item {
                    visible: !ongoing.listed || ongoing.cards.length === 0
                    width: list.width
                    height: Math.max(list.height * 0.6, 240)
                    LoadingSpinner {
                        visible: !root.feed.loaded && (root.feed.loading || root.feed.error === "")
                        anchors.centerIn: parent
                    }
                    ErrorState {
                        visible: !root.feed.loaded && !root.feed.loading && root.feed.error !== ""
                        anchors.fill: parent
                        message: root.feed.error
                        retryAction: function() { root.feed.refresh() }
                    }
                    EmptyState {
                        visible: root.feed.loaded
                        anchors.fill: parent
                        icon: RI.ticket
                        title: (Tr.revision, Tr.tr("activity.center.empty.ongoing.title"))
                        message: (Tr.revision, Tr.tr("activity.center.empty.ongoing.subtitle"))
                    }
                }
            }
        }
    }
    secondTab: PagedList {
        Component.onCompleted: if (!root.grants) root.grants = ReferralScreens.grants(root)
        controller: root.grants
        model: root.grants ? (Tr.revision, root.grants.rows) : []
        delegate: GrantRow { grant: parent ? parent.rowData : ({}) }
        emptyIcon: RI.giftcard
        emptyTitle: (Tr.revision, Tr.tr("activity.center.empty.rewards.title"))
        emptyMessage: (Tr.revision, Tr.tr("activity.center.empty.rewards.subtitle"))
        loadingText: (Tr.revision, Tr.tr("activity.center.loadingMore"))
        moreText: (Tr.revision, Tr.tr("activity.center.loadMore"))
        noMoreText: (Tr.revision, Tr.tr("activity.center.noMore"))
    }
}

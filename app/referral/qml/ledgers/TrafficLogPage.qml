import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// "/traffic-log": the user's traffic day by day, ten records a page, merged into day cards.
Rectangle {
    id: root
    property QtObject controller: ReferralScreens.trafficLog(root)
    color: AppPalette.background

    Item {
        id: bar
        width: parent.width
        height: 56
        IconCircleButton {
            id: backButton
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrowBack
            action: function() { ReferralScreens.back() }
        }
        AppText {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr("trafficLog.title"))
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.Bold
        }
    }
    PagedList {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        controller: root.controller
        model: (Tr.revision, root.controller.days)
        delegate: TrafficDayCard { day: parent ? parent.rowData : ({}) }
        spacing: 12
        emptyIcon: RI.chart
        emptyTitle: (Tr.revision, Tr.tr("trafficLog.empty.title"))
        emptyMessage: (Tr.revision, Tr.tr("trafficLog.empty.subtitle"))
        loadingText: (Tr.revision, Tr.tr("trafficLog.loadingMore"))
        moreText: (Tr.revision, Tr.tr("trafficLog.loadMore"))
        noMoreText: (Tr.revision, Tr.tr("trafficLog.noMore"))
    }
}

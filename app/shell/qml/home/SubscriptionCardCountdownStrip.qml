import QtQuick
import Vosk.Shell

// The footer of an expiring card: a clock, the time left (refreshed every minute, every second
// on the last day) and a chevron in danger on danger at 14 % over surface; a tap runs the action.
Rectangle {
    id: root
    property SubscriptionCardModel model
    property var action: null
    readonly property string label: ticker.ticks, ticker.expiry, root.model ? root.model.countdownText(ticker.secondsLeft()) : ""

    width: parent ? parent.width : 0
    height: label === "" ? 0 : Math.max(40, text.implicitHeight + 16)
    visible: label !== ""
    color: AppPalette.over(AppPalette.danger, 0.14, AppPalette.surface)
    CountdownTicker {
        id: ticker
        expiry: root.model ? root.model.expiry : 0
        // Off screen it ticks only while the strip is empty, so that the strip still appears when
        // its time comes; a strip on a hidden page waits for the page.
        active: root.model !== null && (root.label === "" || Showing.shown)
    }
    Icon {
        id: clock
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: "\ue8b5"  // schedule
        size: 18
        color: AppPalette.danger
    }
    AppText {
        id: text
        anchors.left: clock.right
        anchors.leftMargin: 8
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: AppPalette.danger
        size: 13
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        icon: Icons.chevronRight
        size: 18
        color: AppPalette.danger
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

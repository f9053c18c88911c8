import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Store
import "qrc:/account/qml"
import "StoreIcons.js" as SI

// "/orders": the account's orders, ten to a page, the next page as the list nears its end,
// pull to refresh, a tap for the detail.
AccountPage {
    id: root
    property OrderListController controller
    readonly property bool empty: root.controller ? root.controller.count === 0 : true
    // PageState: 0 idle, 1 loading, 2 loaded, 3 error.
    readonly property int pageState: root.controller ? root.controller.status : 0
    title: (Tr.revision, Tr.tr("orders.title"))
    refreshAction: function() { root.controller.load() }
    maxContentWidth: 720

    Connections {
        target: root.flickable
        function onContentYChanged() {
            if (!root.controller) return
            var extent = root.flickable.contentHeight - root.flickable.height
            root.controller.onScrolled(root.flickable.contentY, extent)
        }
    }

    LoadingSpinner {
        visible: root.empty && root.pageState === 1
        anchors.horizontalCenter: parent.horizontalCenter
    }
    ErrorState {
        visible: root.empty && root.pageState === 3
        width: parent.width
        height: 260
        message: root.controller ? root.controller.error : ""
        retryAction: function() { root.controller.load() }
    }
    EmptyState {
        visible: root.empty && (root.pageState === 2 || root.pageState === 0)
        width: parent.width
        height: root.height * 0.6
        icon: SI.receiptLong
        title: (Tr.revision, Tr.tr("orders.empty.title"))
        message: (Tr.revision, Tr.tr("orders.empty.subtitle"))
    }
    Column {
        visible: !root.empty
        width: parent.width
        spacing: 12
        Repeater {
            model: root.controller ? root.controller.rows : []
            OrderTile {
                width: parent.width
                order: modelData
                onOpened: function(tradeNo) { StoreActions.openDetail(tradeNo) }
            }
        }
    }
    // The footer: loading more, more to come, or the end.
    Item {
        visible: !root.empty
        width: parent.width
        height: 36
        Row {
            anchors.centerIn: parent
            spacing: 8
            opacity: root.controller && root.controller.loadingMore ? pulse.value : 1
            LoadingSpinner {
                visible: root.controller !== null && root.controller.loadingMore
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: (Tr.revision, Tr.tr(!root.controller ? "orders.noMore"
                                          : root.controller.loadingMore ? "orders.loadingMore"
                                          : root.controller.hasMore ? "orders.loadMore" : "orders.noMore"))
                color: AppPalette.textSecondary
                size: 12
            }
        }
        QtObject {
            id: pulse
            property real value: 1
        }
        SequentialAnimation {
            running: root.controller !== null && root.controller.loadingMore && Showing.shown
            loops: Animation.Infinite
            NumberAnimation { target: pulse; property: "value"; from: 1; to: 0.5; duration: 600; easing.type: Easing.InOutQuad }
            NumberAnimation { target: pulse; property: "value"; from: 0.5; to: 1; duration: 600; easing.type: Easing.InOutQuad }
        }
    }
}

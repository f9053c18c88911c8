import QtQuick
import Vosk
import Vosk.Shell

// One paged list of a tab or page, on its feed controller: the spinner of a first load, the
// error with a retry, the empty state, or the rows with their footer; pull-to-refresh reloads
// (once a minute), and coming within 240 px of the end asks for the next page.
Item {
    id: root
    property QtObject controller: null
    property var model: []
    property Component delegate: null
    property string emptyIcon: ""
    property string emptyTitle: ""
    property string emptyMessage: ""
    property string loadingText: ""
    property string moreText: ""
    property string noMoreText: ""
    property bool plainFooter: false
    property real maxContentWidth: 720
    property real spacing: 10
    // PageState: 0 idle, 1 loading, 2 loaded, 3 error.
    readonly property int pageState: controller ? controller.status : 0
    readonly property bool empty: !model || model.length === 0

    RefreshWrapper {
        anchors.fill: parent
        flickable: list
        minIntervalMs: 60000
        refreshAction: function() { if (root.controller) root.controller.reloadNow() }
        ListView {
            id: list
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            spacing: root.spacing
            topMargin: 12
            model: root.empty ? 0 : root.model
            delegate: Item {
                width: list.width
                height: rowLoader.height
                Loader {
                    id: rowLoader
                    width: Math.min(root.maxContentWidth, list.width - 32)
                    x: (list.width - width) / 2
                    sourceComponent: root.delegate
                    property var rowData: modelData
                    property int rowIndex: index
                }
            }
            footer: root.empty ? null : footerComponent
            onContentYChanged: {
                if (root.controller && !root.empty)
                    root.controller.onScrolled(contentY + originY * -1 + topMargin, Math.max(0, contentHeight + topMargin - height), 240)
            }
            // Always scrollable, so that a pull works over a short list or an empty state.
            Item {
                visible: root.empty
                y: 0
                width: list.width
                height: Math.max(list.height * 0.6, 240)
                LoadingSpinner {
                    visible: root.pageState === 1 || root.pageState === 0
                    anchors.centerIn: parent
                }
                ErrorState {
                    visible: root.pageState === 3
                    anchors.fill: parent
                    message: root.controller ? root.controller.error : ""
                    retryAction: function() { if (root.controller) root.controller.reloadNow() }
                }
                EmptyState {
                    visible: root.pageState === 2
                    anchors.fill: parent
                    icon: root.emptyIcon
                    title: root.emptyTitle
                    message: root.emptyMessage
                }
            }
        }
    }
    Component {
        id: footerComponent
        ListFooter {
            width: list.width
            loadingMore: root.controller ? root.controller.loadingMore : false
            hasMore: root.controller ? root.controller.hasMore : false
            loadingText: root.loadingText
            moreText: root.moreText
            noMoreText: root.noMoreText
            plain: root.plainFooter
        }
    }
}

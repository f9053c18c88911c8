import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// The nodes tab: the server list as an accordion of countries (one open at a time), each with a
// latency test for all its nodes, the address optimizer where a content-delivery network is in
// front, and a tile per node. The header sorts by latency, opens the export, find-best and
// settings sheets and refreshes. Everything it shows and does belongs to `controller`
// (NodesPageController), which the tab shell's binding makes.
Rectangle {
    id: root
    property var binding: null
    property QtObject controller: binding ? binding.nodes : null
    readonly property QtObject model: controller ? controller.groups : null
    // PageState: 0 idle, 1 loading, 2 loaded, 3 error.
    readonly property int pageState: controller ? controller.status : 0
    readonly property bool empty: !controller || controller.nodeCount === 0
    // The window already clears to this colour under the shell (see ShellPage): no second layer.
    color: !Window.window || Qt.colorEqual(Window.window.color, AppPalette.background) ? "transparent" : AppPalette.background

    Item {
        id: header
        width: parent.width
        height: 48
        Item {
            id: title
            x: 16
            width: bar.width + 10 + titleText.implicitWidth
            height: parent.height
            Rectangle {
                id: bar
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: 18
                radius: 2
                gradient: Gradient {
                    GradientStop { position: 0; color: AppPalette.brandAccent }
                    GradientStop { position: 0.5; color: AppPalette.brandPrimary }
                    GradientStop { position: 1; color: AppPalette.brandInfo }
                }
            }
            AppText {
                id: titleText
                anchors.left: bar.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: (Tr.revision, Tr.tr("nodes.title"))
                color: AppPalette.textPrimary
                size: 17
                font.bold: true
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            IconCircleButton {
                objectName: "sortButton"
                visible: root.controller !== null && root.controller.hasLatency
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.sort
                tooltip: (Tr.revision, Tr.tr("nodes.sort.latency"))
                iconColor: root.controller && root.controller.sortByLatency ? AppPalette.primary : AppPalette.textPrimary
                action: function() { root.controller.toggleSort() }
            }
            IconCircleButton {
                objectName: "exportButton"
                visible: root.controller !== null && root.controller.exportEnabled
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.share
                tooltip: (Tr.revision, Tr.tr("nodes.export"))
                tourAnchor: "intro_node_export"
                action: function() { NodesScreens.openExport() }
            }
            IconCircleButton {
                objectName: "findBestButton"
                visible: root.controller !== null && root.controller.findBestEnabled
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.trophy
                tooltip: (Tr.revision, Tr.tr("nodes.findBest.title"))
                tourAnchor: "intro_auto_select"
                action: function() { NodesScreens.openFindBest() }
            }
            RefreshIconButton {
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                minIntervalMs: 60000
                refreshAction: function() {
                    return new Promise(function(resolve) { root.controller.refresh(resolve) })
                }
            }
            IconCircleButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.tune
                tooltip: (Tr.revision, Tr.tr("nodes.settings"))
                action: function() { NodesScreens.openSettings(root.controller) }
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: Math.min(1080, parent.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter

        LoadingSpinner {
            visible: root.empty && root.pageState === 1
            anchors.centerIn: parent
        }
        ErrorState {
            visible: root.empty && root.pageState === 3
            anchors.fill: parent
            message: root.controller ? root.controller.error : ""
            retryAction: function() { root.controller.refresh() }
        }
        Column {
            objectName: "nodesEmptyState"
            visible: root.empty && (root.pageState === 2 || root.pageState === 0)
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 0
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: Icons.cloudOff
                size: 48
                color: AppPalette.textSecondary
            }
            Item { width: 1; height: 12 }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("nodes.empty.title"))
                color: AppPalette.textPrimary
                size: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("nodes.empty.subtitle"))
                color: AppPalette.textSecondary
                size: 14
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 20 }
            PrimaryButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: (Tr.revision, Tr.tr("nodes.retry"))
                action: function() { root.controller.refresh() }
            }
        }

        RefreshWrapper {
            visible: !root.empty
            anchors.fill: parent
            flickable: list
            minIntervalMs: 0
            refreshAction: function() {
                return new Promise(function(resolve) { root.controller.refresh(resolve) })
            }
            ListView {
                id: list
                objectName: "nodesList"
                anchors.fill: parent
                model: root.model
                reuseItems: true
                clip: true
                topMargin: 8
                bottomMargin: 24
                boundsBehavior: Flickable.DragOverBounds
                delegate: NodeRow { controller: root.controller }
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// The open country's action card: test the latency of all its nodes (or cancel that test) and,
// for countries behind a content-delivery network, get an optimized node with its progress.
Item {
    id: root
    property QtObject controller: null
    property string code: ""
    property bool groupPinging: false
    property bool groupBusy: false
    property bool optimizable: false
    property bool optimizingHere: false
    property bool hasResult: false
    property bool firstOptimizable: false
    readonly property QtObject optimizer: controller ? controller.optimizer : null

    // 4 above the open country's content, 6 below the card.
    implicitHeight: 4 + card.height + 6

    CardSegment {
        anchors.fill: parent
        color: AppPalette.surface
    }
    Rectangle {
        id: card
        x: 12
        y: 4
        width: parent.width - 24
        height: rows.implicitHeight + 20
        radius: 8
        color: AppPalette.alpha(AppPalette.surfaceMuted, 0.5)
        Column {
            id: rows
            x: 12
            y: 10
            width: parent.width - 24
            GroupActionRow {
                objectName: "pingRow"
                width: parent.width
                icon: Icons.bolt
                description: (Tr.revision, Tr.tr("nodes.ping_group.desc"))
                label: root.groupPinging ? (Tr.revision, Tr.tr("common.cancel")) : (Tr.revision, Tr.tr("nodes.ping_group"))
                busy: root.groupPinging ? (root.controller ? root.controller.cancellingPing : false) : root.groupBusy
                action: busy || !root.controller ? null
                        : root.groupPinging ? function() { root.controller.cancelGroupPing() }
                        : function() { root.controller.pingGroup(root.code) }
            }
            Item {
                visible: root.optimizable
                width: parent.width
                height: 13
                DividerLine { y: 6; width: parent.width }
            }
            GroupActionRow {
                objectName: "optimizeRow"
                visible: root.optimizable
                width: parent.width
                icon: Icons.rocket
                tourAnchor: root.firstOptimizable ? "intro_cdn_optimize" : ""
                description: (Tr.revision, Tr.tr("nodes.optimize.card.desc"))
                label: root.optimizingHere ? (Tr.revision, Tr.tr("common.cancel"))
                       : root.hasResult ? (Tr.revision, Tr.tr("nodes.optimize.card.redo"))
                       : (Tr.revision, Tr.tr("nodes.optimize.card.action"))
                busy: root.optimizingHere && root.optimizer !== null && root.optimizer.cancelling
                action: busy || !root.controller ? null
                        : root.optimizingHere ? function() { root.controller.cancelOptimizeFromView() }
                        : function() { root.controller.optimizeGroup(root.code) }
            }
            Item {
                visible: root.optimizingHere
                width: parent.width
                height: 6
            }
            OptimizeProgressBar {
                visible: root.optimizingHere && line !== ""
                width: parent.width
                progress: root.optimizer ? root.optimizer.progress : ({})
            }
        }
    }
}

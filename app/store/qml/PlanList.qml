import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// One list of plan cards (a pack category or the memberships) with pull-to-refresh: three
// placeholder bars while the first load runs, the empty view of its kind, else its cards
// with at most one open.
RefreshWrapper {
    id: root
    property QtObject model: null
    property QtObject cards: null   // a PlanCardModel
    readonly property int cardCount: cards ? cards.count : 0
    property string listKey: ""
    property bool partner: false
    property Item header: null
    // The period chosen on each card by plan id: a card out of view is let go by the list and
    // made again when it comes back.
    property var chosenPeriods: ({})
    // The list makes only the cards in and near its view: a catalogue's cards are not all
    // built up front.
    function hasCard(planId) { return root.cards !== null && root.cards.rowOf(planId) >= 0 }
    // A card by plan id, made first when it is out of view; null when the list has no such plan.
    function cardFor(planId) {
        var row = root.cards ? root.cards.rowOf(planId) : -1
        if (row < 0) return null
        var item = list.itemAtIndex(row)
        if (item) return item
        list.positionViewAtIndex(row, ListView.Contain)
        return list.itemAtIndex(row)
    }
    // Content positions the list may scroll to (the header sits above the first card).
    function clamped(y) { return Math.max(list.originY, Math.min(y, list.originY + list.contentHeight - list.height)) }
    function reveal(planId, alignment, duration) {
        var item = cardFor(planId)
        if (!item) return false
        scroll.to = clamped(item.y - alignment * list.height)
        scroll.duration = duration
        scroll.restart()
        return true
    }
    // Brings an opened card's buy bar into view once it has grown (the card's top stays in view).
    function ensureShown(item) {
        if (!item || list.height <= 0) return
        var top = item.y
        var bottom = top + item.implicitHeight
        var target = list.contentY
        if (bottom + 12 > list.contentY + list.height) target = Math.min(top - 8, bottom + 12 - list.height)
        if (top - 8 < target) target = top - 8
        target = clamped(target)
        if (Math.abs(target - list.contentY) < 1) return
        scroll.to = target
        scroll.duration = 260
        scroll.restart()
    }
    flickable: list
    minIntervalMs: 60000
    refreshAction: function() { if (root.model) root.model.reload() }

    ListView {
        id: list
        anchors.fill: parent
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        model: root.cards
        NumberAnimation on contentY { id: scroll; running: false; easing.type: Easing.OutCubic }
        header: Column {
            width: list.width
            topPadding: 4
            spacing: 12
            Repeater {
                model: root.model && root.model.status === 1 && root.cardCount === 0 ? 3 : 0
                Rectangle {
                    width: list.width
                    height: 280
                    radius: 20
                    color: AppPalette.alpha(AppPalette.textSecondary, 0.08)
                }
            }
            Item {
                visible: root.model !== null && root.model.status !== 1 && root.cardCount === 0
                width: list.width
                height: 260
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: root.partner ? "\ue7af" : "\ue558"
                        size: 56
                        color: AppPalette.alpha(AppPalette.textSecondary, 0.45)
                    }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: (Tr.revision, Tr.tr("plans.empty"))
                        color: AppPalette.textSecondary
                        size: 14
                    }
                }
            }
        }
        footer: Item { width: list.width; height: 12 }
        delegate: PlanCard {
            id: cardItem
            objectName: "planCard_" + model.id
            width: list.width
            // The gap below each card is part of it: a plan that draws nothing leaves none.
            height: visible ? implicitHeight + 12 : 0
            // The row itself: the card reads each of its values when it shows it.
            card: model
            initialPeriod: root.chosenPeriods[model.id] !== undefined ? root.chosenPeriods[model.id] : -1
            onSelectedPeriodChanged: if (selectedPeriod >= 0) root.chosenPeriods[model.id] = selectedPeriod
            expanded: root.model !== null && (root.model.expandedRevision, root.model.expandedPlan(root.listKey) === model.id)
            busy: root.model !== null && root.model.busyPlanId === model.id
            buyDisabled: root.model !== null && root.model.busyPlanId >= 0 && root.model.busyPlanId !== model.id
            toggleAction: function() { root.model.toggle(root.listKey, model.id) }
            buyAction: function(period) { root.model.buy(model.id, period) }
            statsAction: function(period) { return root.model.stats(model.id, period) }
            onExpandedChanged: if (expanded) grown.restart()
            Timer {
                id: grown
                interval: 320  // the card's opening
                onTriggered: root.ensureShown(cardItem)
            }
            Connections {
                target: root.model ? root.model.plans : null
                function onPulsePlanIdChanged() {
                    if (root.model.plans.pulsePlanId === cardItem.card.id) cardItem.startPulse()
                }
            }
        }
    }
    // Cards scroll under the header: a soft edge instead of a cut.
    Rectangle {
        width: list.width
        height: 14
        visible: list.contentY - list.originY > 1
        gradient: Gradient {
            GradientStop { position: 0; color: AppPalette.background }
            GradientStop { position: 1; color: AppPalette.alpha(AppPalette.background, 0) }
        }
    }
}

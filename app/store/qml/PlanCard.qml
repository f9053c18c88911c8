import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// One plan of a plan list: the icon tile, the name with its badges, the tagline and (closed)
// the chips with the lowest price; open, the stats of the chosen period, the features, the
// footnote, the period picker and the buy bar. A plan without any price draws nothing.
Item {
    id: root
    property var card: ({})
    property bool expanded: false
    property bool busy: false
    property bool buyDisabled: false   // another card's purchase runs
    property var toggleAction: null
    property var buyAction: null       // function(period)
    property var statsAction: null     // function(period) → the figures of that period
    property real pulse: 0
    // The first colour of the plan's pair: the deeper one keeps white text on the buy bar legible.
    readonly property color accent: card.accent !== undefined ? card.accent : AppPalette.primary
    // The prices per period are read once the card's body shows (a closed card shows only
    // its lowest price).
    readonly property var periods: body.visible && card.periods ? card.periods : []
    property int selectedPeriod: -1
    property int initialPeriod: -1     // a period chosen on this plan's card before, or -1
    readonly property var selected: {
        for (var i = 0; i < periods.length; ++i) if (periods[i].period === selectedPeriod) return periods[i]
        return null
    }
    visible: card.drawn === true
    implicitHeight: visible ? frame.height : 0

    // An updated card keeps its period while the plan still sells it, else takes the default.
    function syncPeriod() {
        if (selectedPeriod < 0 && initialPeriod >= 0) selectedPeriod = initialPeriod
        if (periods.length === 0) {
            if (selectedPeriod < 0 && card.defaultPeriod !== undefined) selectedPeriod = card.defaultPeriod
            return
        }
        for (var i = 0; i < periods.length; ++i) if (periods[i].period === selectedPeriod) return
        selectedPeriod = card.defaultPeriod !== undefined ? card.defaultPeriod : -1
    }
    onPeriodsChanged: syncPeriod()
    Component.onCompleted: syncPeriod()

    // Two blinks of the border when the list asks for this plan.
    function startPulse() { pulseAnim.restart() }
    SequentialAnimation {
        id: pulseAnim
        loops: 2
        NumberAnimation { target: root; property: "pulse"; from: 0; to: 1; duration: 600; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "pulse"; from: 1; to: 0; duration: 600; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        id: glow
        anchors.fill: frame
        anchors.margins: -2 * root.pulse
        radius: 20 + 2 * root.pulse
        color: "transparent"
        border.width: 6 * root.pulse
        border.color: AppPalette.alpha(root.accent, 0.3 * root.pulse)
        visible: root.pulse > 0
    }
    Rectangle {
        id: frame
        width: root.width
        height: body.y + (root.expanded ? body.implicitHeight + 16 : 0) + 4
        Behavior on height { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
        radius: 20
        clip: true
        color: AppPalette.surface
        border.width: root.pulse > 0 ? 1.5 : root.expanded ? 1.2 : 0.8
        border.color: root.pulse > 0 ? Qt.tint(AppPalette.primarySoft, AppPalette.alpha(root.accent, root.pulse))
                      : root.expanded ? AppPalette.alpha(root.accent, 0.35) : AppPalette.primarySoft

        Item {
            id: header
            objectName: "planHeader_" + root.card.id
            width: parent.width
            height: Math.max(72, headerColumn.implicitHeight + 32)
            Rectangle {
                id: tile
                x: 16
                y: 16
                width: 40
                height: 40
                radius: 12
                color: AppPalette.alpha(root.accent, 0.12)
                Icon { anchors.centerIn: parent; icon: root.card.icon || ""; size: 22; color: root.accent }
            }
            Column {
                id: headerColumn
                anchors.left: tile.right
                anchors.leftMargin: 12
                anchors.right: chevron.left
                anchors.rightMargin: 8
                y: 16
                spacing: 6
                Flow {
                    width: parent.width
                    spacing: 6
                    AppText {
                        width: Math.min(implicitWidth, parent.width)
                        text: root.card.name || ""
                        color: AppPalette.textPrimary
                        size: 16
                        font.weight: Font.Bold
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }
                    PlanBadge {
                        visible: root.card.current === true
                        text: (Tr.revision, Tr.tr(root.card.currentKey || "plans.badge.current"))
                        tone: AppPalette.primary
                    }
                    PlanBadge {
                        visible: root.card.membershipBadge === true
                        text: (Tr.revision, Tr.tr("plans.membership.badge"))
                        tone: AppPalette.textSecondary
                    }
                    PlanBadge {
                        visible: root.card.hot === true
                        text: (Tr.revision, Tr.tr("plans.badge.hot"))
                        icon: "\uef55"
                        filled: true
                    }
                }
                AppText {
                    visible: text !== ""
                    width: parent.width
                    text: root.card.tagline || ""
                    color: AppPalette.textSecondary
                    size: 12
                    wrapMode: Text.Wrap
                }
                Flow {
                    visible: !root.expanded
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: root.card.chips || []
                        PlanChip {
                            text: (Tr.revision, modelData.key !== "" ? Tr.tr(modelData.key) + (modelData.text !== "" ? " " + modelData.text : "")
                                                                     : modelData.text)
                        }
                    }
                    PlanChip {
                        visible: root.card.fromPrice !== undefined && root.card.fromPrice >= 0
                        text: (Tr.revision, Tr.tr("plans.from.prefix") + WidgetSources.currencySymbol
                               + OrderFormat.money(root.card.fromPrice || 0)
                               + (Tr.tr("plans.from.suffix") !== "" ? " " + Tr.tr("plans.from.suffix") : ""))
                    }
                }
            }
            Icon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 24
                icon: Icons.expandMore
                size: 22
                color: AppPalette.textSecondary
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.toggleAction) root.toggleAction()
            }
        }

        Column {
            id: body
            y: header.height
            x: 16
            width: parent.width - 32
            spacing: 14
            visible: root.expanded || frame.height > header.height + 8
            opacity: root.expanded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }

            PlanStats {
                objectName: "planStats"
                width: parent.width
                accent: root.accent
                items: root.statsAction && root.selected && parent && parent.visible ? root.statsAction(root.selectedPeriod) : []
            }
            Column {
                visible: (root.card.features || []).length > 0
                width: parent.width
                spacing: 8
                Repeater {
                    model: body.visible && root.card.features ? root.card.features : []
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            width: 20
                            height: 20
                            radius: 10
                            color: modelData.highlight ? AppPalette.alpha(AppPalette.brandAccent, 0.15)
                                                       : AppPalette.alpha(AppPalette.textSecondary, 0.10)
                            Icon {
                                anchors.centerIn: parent
                                icon: modelData.icon
                                size: 13
                                color: modelData.highlight ? AppPalette.brandPrimary : AppPalette.textSecondary
                            }
                        }
                        AppText {
                            width: parent.width - 28
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            size: 13
                            wrapMode: Text.Wrap
                            color: modelData.highlight ? AppPalette.brandPrimary : AppPalette.textPrimary
                            font.weight: modelData.highlight ? Font.Bold : Font.Medium
                        }
                    }
                }
            }
            AppText {
                visible: text !== ""
                width: parent.width
                text: root.card.footnote || ""
                color: AppPalette.textSecondary
                size: 11
                wrapMode: Text.Wrap
            }
            PeriodPicker {
                visible: root.periods.length >= 2
                width: parent.width
                periods: root.periods
                accent: root.accent
                selected: root.selectedPeriod
                chooseAction: function(p) { root.selectedPeriod = p }
            }
            BuyBar {
                objectName: "buy_" + root.card.id
                width: parent.width
                from: root.accent
                to: root.accent
                price: root.selected ? root.selected.price : 0
                periodLabel: (Tr.revision, root.selected ? Tr.tr(root.selected.labelKey) : "")
                busy: root.busy
                action: root.card.notRenewable || root.buyDisabled || !root.buyAction ? null
                        : function() { root.buyAction(root.selectedPeriod) }
            }
            AppText {
                visible: root.card.notRenewable === true
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("plans.renew.notRenewable"))
                color: AppPalette.textSecondary
                size: 12
                wrapMode: Text.Wrap
            }
        }
    }
}

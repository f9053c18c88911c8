import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// The find-best sheet: a country, its nodes, the measure, the test, and the best node with the
// switch to it. One view per step, crossing over in 260 ms; `controller` (FindBestSheet) holds
// the steps and runs the test.
Item {
    id: root
    property QtObject sheet: null
    property QtObject controller: NodesScreens.findBestSheet(root)
    readonly property int step: controller.step
    readonly property real contentWidth: width - 40
    implicitHeight: (views[step] ? views[step].implicitHeight : 0) + 16
    readonly property var views: [countryView, nodesView, modeView, runningView, resultView]

    Connections {
        target: root.controller
        function onCloseRequested() { if (root.sheet) root.sheet.close() }
    }

    component StepView: Column {
        property int index: 0
        x: 20
        y: 4
        width: root.contentWidth
        spacing: 12
        opacity: root.step === index ? 1 : 0
        visible: opacity > 0
        enabled: root.step === index
        Behavior on opacity { NumberAnimation { duration: 260 } }
    }
    component StepTitle: AppText {
        width: parent.width
        color: AppPalette.textPrimary
        size: 15
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    // 1. The country.
    StepView {
        id: countryView
        index: 0
        StepTitle { text: (Tr.revision, Tr.tr("nodes.findBest.pickCountry")) }
        Flickable {
            width: parent.width
            height: Math.min(320, countryGrid.height)
            contentHeight: countryGrid.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: countryGrid
                columns: 3
                spacing: 8
                readonly property real tileWidth: (parent.width - 16) / 3
                Repeater {
                    model: root.controller.countries
                    Rectangle {
                        objectName: "countryTile_" + modelData.code
                        width: countryGrid.tileWidth
                        height: width / 1.2
                        radius: 12
                        color: tileMouse.pressed ? AppPalette.primarySoft : AppPalette.surfaceMuted
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 12
                            spacing: 6
                            CountryFlagImage { code: modelData.code; anchors.horizontalCenter: parent.horizontalCenter }
                            AppText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: (Tr.revision, NodeFormat.country(modelData.code))
                                color: AppPalette.textPrimary
                                size: 13
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            AppText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.count
                                color: AppPalette.textSecondary
                                size: 12
                            }
                        }
                        MouseArea {
                            id: tileMouse
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.pickCountry(modelData.code)
                        }
                    }
                }
            }
        }
    }

    // 2. The nodes.
    StepView {
        id: nodesView
        index: 1
        StepTitle { text: (Tr.revision, Tr.tr("nodes.findBest.pickNodes")) }
        Item {
            width: parent.width
            height: Math.max(selectedText.implicitHeight, selectToggle.implicitHeight)
            AppText {
                id: selectedText
                anchors.verticalCenter: parent.verticalCenter
                text: (Tr.revision, Tr.tr("nodes.findBest.selected", { count: String(root.controller.selectedCount),
                                                                       total: String(root.controller.candidateCount) }))
                color: AppPalette.textSecondary
                size: 13
            }
            TextLinkButton {
                id: selectToggle
                objectName: "selectAllButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: root.controller.allSelected ? (Tr.revision, Tr.tr("nodes.findBest.clearAll"))
                                                   : (Tr.revision, Tr.tr("nodes.findBest.selectAll"))
                action: root.controller.candidateCount > 0 ? function() { root.controller.toggleAll() } : null
            }
        }
        Flickable {
            width: parent.width
            height: Math.min(320, chipGrid.height)
            contentHeight: chipGrid.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: chipGrid
                columns: root.contentWidth >= 600 ? 4 : root.contentWidth >= 400 ? 3 : 2
                spacing: 8
                readonly property real chipWidth: (parent.width - (columns - 1) * 8) / columns
                Repeater {
                    model: root.controller.candidates
                    Rectangle {
                        objectName: "nodeChip_" + modelData.id
                        width: chipGrid.chipWidth
                        height: width / 2.4
                        radius: 10
                        color: modelData.selected ? AppPalette.alpha(AppPalette.primary, 0.06) : AppPalette.surface
                        border.width: modelData.selected ? 1.5 : 0.8
                        border.color: modelData.selected ? AppPalette.primary : AppPalette.primarySoft
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.right: check.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppText {
                                width: parent.width
                                text: modelData.name
                                color: AppPalette.textPrimary
                                size: 13
                                font.weight: Font.Medium
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            AppText {
                                visible: modelData.latency !== undefined
                                text: modelData.latency !== undefined ? LatencyStyle.labelOf(modelData.latency) : ""
                                readonly property string level: modelData.latency !== undefined ? LatencyStyle.levelName(modelData.latency) : "unknown"
                                color: level === "good" ? AppPalette.success : level === "medium" ? AppPalette.warning
                                     : level === "poor" ? AppPalette.danger : AppPalette.textSecondary
                                size: 12
                            }
                        }
                        Icon {
                            id: check
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            icon: modelData.selected ? Icons.checkBox : Icons.checkBoxBlank
                            size: 20
                            color: modelData.selected ? AppPalette.primary : AppPalette.textSecondary
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.toggleNode(modelData.id)
                        }
                    }
                }
            }
        }
        PrimaryButton {
            objectName: "continueButton"
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("common.continue"))
            action: root.controller.selectedCount > 0 ? function() { root.controller.continueToMode() } : null
        }
    }

    // 3. The measure.
    StepView {
        id: modeView
        index: 2
        readonly property string mb: String(root.controller.selectedCount * 20)
        StepTitle { text: (Tr.revision, Tr.tr("nodes.findBest.pickMode")) }
        Repeater {
            model: 2
            Rectangle {
                readonly property bool selected: root.controller.mode === index
                objectName: index === 0 ? "latencyMode" : "speedMode"
                width: modeView.width
                height: optionRow.implicitHeight + 24
                radius: 12
                color: selected ? AppPalette.alpha(AppPalette.primary, 0.06) : AppPalette.surface
                border.width: selected ? 1.5 : 0.8
                border.color: selected ? AppPalette.primary : AppPalette.primarySoft
                Row {
                    id: optionRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    Icon { id: optionIcon; icon: index === 0 ? Icons.bolt : Icons.speed; size: 22; color: AppPalette.primary }
                    Column {
                        width: parent.width - optionIcon.width - mark.width - 20
                        spacing: 2
                        AppText {
                            width: parent.width
                            text: index === 0 ? (Tr.revision, Tr.tr("nodes.findBest.mode.latency")) : (Tr.revision, Tr.tr("nodes.findBest.mode.speed"))
                            color: AppPalette.textPrimary
                            size: 14
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            width: parent.width
                            text: index === 0 ? (Tr.revision, Tr.tr("nodes.findBest.mode.latency.desc"))
                                  : (Tr.revision, Tr.tr("nodes.findBest.mode.speed.desc", { count: String(root.controller.selectedCount), mb: modeView.mb }))
                            color: AppPalette.textSecondary
                            size: 12
                            lineHeight: 1.3
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon {
                        id: mark
                        icon: Icons.checkCircle
                        size: 20
                        color: AppPalette.primary
                        opacity: parent.parent.selected ? 1 : 0
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.setMode(index)
                }
            }
        }
        Row {
            visible: root.controller.mode === 1
            width: parent.width
            spacing: 6
            Icon { id: noticeIcon; icon: Icons.infoOutline; size: 16; color: AppPalette.warning }
            AppText {
                width: parent.width - noticeIcon.width - 6
                text: (Tr.revision, Tr.tr("nodes.findBest.trafficWarning", { mb: modeView.mb }))
                color: AppPalette.warning
                size: 12
                lineHeight: 1.3
                wrapMode: Text.Wrap
            }
        }
        PrimaryButton {
            objectName: "startButton"
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("nodes.findBest.start"))
            action: root.controller.selectedCount > 0 ? function() { root.controller.startTest() } : null
        }
    }

    // 4. The test.
    StepView {
        id: runningView
        index: 3
        StepTitle {
            text: root.controller.mode === 1 ? (Tr.revision, Tr.tr("nodes.findBest.testing.speed"))
                                             : (Tr.revision, Tr.tr("nodes.findBest.testing.latency"))
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: AppPalette.alpha(AppPalette.primary, 0.12)
            Rectangle {
                height: parent.height
                radius: 3
                color: AppPalette.primary
                width: parent.width * (root.controller.total < 1 ? 0 : root.controller.done / root.controller.total)
                Behavior on width { NumberAnimation { duration: 260 } }
            }
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.controller.done + " / " + root.controller.total
            color: AppPalette.textSecondary
            size: 13
        }
        SecondaryButton {
            objectName: "stopButton"
            width: parent.width
            expand: true
            label: root.controller.stopping ? (Tr.revision, Tr.tr("nodes.findBest.stopping")) : (Tr.revision, Tr.tr("common.cancel"))
            action: root.controller.stopping ? null : function() { root.controller.stop() }
        }
    }

    // 5. The result.
    StepView {
        id: resultView
        index: 4
        Item { width: 1; height: 4 }
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.controller.hasBest ? Icons.trophy : Icons.searchOff
            size: 40
            color: root.controller.hasBest ? AppPalette.warning : AppPalette.textSecondary
        }
        AppText {
            visible: !root.controller.hasBest
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: (Tr.revision, Tr.tr("nodes.findBest.noResult"))
            color: AppPalette.textSecondary
            size: 14
            wrapMode: Text.Wrap
        }
        AppText {
            visible: root.controller.hasBest
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.controller.bestName
            color: AppPalette.textPrimary
            size: 17
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            visible: root.controller.hasBest
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.controller.bestMeasure
            color: AppPalette.success
            size: 15
            font.weight: Font.DemiBold
        }
        PrimaryButton {
            objectName: "takeBestButton"
            visible: root.controller.hasBest
            width: parent.width
            expand: true
            label: root.controller.bestIsSelected ? (Tr.revision, Tr.tr("nodes.findBest.alreadySelected"))
                                                  : (Tr.revision, Tr.tr("nodes.findBest.switch"))
            action: function() { root.controller.takeBest() }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import "../common"
import "../common/ReferralIcons.js" as RI

// One day of the traffic log: the date and weekday, the day's total (with the rate when the day
// ran at one rate other than 1), the upload and download bars, and for a day at several rates
// a breakdown that opens on a tap.
Rectangle {
    id: root
    property var day: ({})
    property bool expanded: false
    readonly property var entries: day.entries || []
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: AppPalette.surface

    component Bar: Item {
        id: bar
        property string label: ""
        property string icon: ""
        property color tone: AppPalette.primary
        property real fraction: 0
        property bool filled: false
        property string value: ""
        width: parent ? parent.width : 200
        height: 22
        Row {
            id: labelBox
            width: 62
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Icon { icon: bar.icon; size: 14; color: bar.tone; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: bar.label; size: 12; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        }
        Rectangle {
            id: track
            anchors.left: labelBox.right
            anchors.right: valueText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 10
            radius: 5
            color: AppPalette.alpha(bar.tone, 0.10)
            Rectangle {
                visible: bar.filled
                height: parent.height
                radius: 5
                width: Math.max(6, track.width * bar.fraction)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppPalette.alpha(bar.tone, 0.85) }
                    GradientStop { position: 1; color: bar.tone }
                }
            }
        }
        AppText {
            id: valueText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(68, implicitWidth)
            horizontalAlignment: Text.AlignRight
            text: bar.value
            size: 12
            color: AppPalette.textPrimary
        }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(dates.implicitHeight, totalRow.implicitHeight)
            Column {
                id: dates
                spacing: 2
                AppText { text: root.day.date || ""; size: 15; font.weight: Font.DemiBold; color: AppPalette.textPrimary }
                AppText { text: root.day.weekday || ""; size: 12; color: AppPalette.textSecondary }
            }
            Row {
                id: totalRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Pill {
                    visible: (root.day.rateChip || "") !== ""
                    text: root.day.rateChip || ""
                    tone: AppPalette.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppText {
                    text: root.day.total || ""
                    size: 20
                    font.weight: Font.Bold
                    color: AppPalette.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Bar {
            label: (Tr.revision, Tr.tr("trafficLog.upload"))
            icon: RI.arrowUp
            tone: AppPalette.accent
            fraction: root.day.upFraction || 0
            filled: root.day.upFilled || false
            value: root.day.upText || ""
        }
        Bar {
            label: (Tr.revision, Tr.tr("trafficLog.download"))
            icon: RI.arrowDown
            tone: AppPalette.primary
            fraction: root.day.downFraction || 0
            filled: root.day.downFilled || false
            value: root.day.downText || ""
        }
        Item {
            visible: root.entries.length >= 2
            width: parent.width
            height: 28
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Icon { icon: RI.tune; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    text: (Tr.revision, Tr.tr("trafficLog.rate.breakdown", { n: String(root.entries.length) }))
                    size: 13
                    color: AppPalette.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Icon {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: RI.expandMore
                size: 20
                color: AppPalette.textSecondary
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 180 } }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.expanded = !root.expanded
            }
        }
        Item {
            id: breakdown
            visible: root.entries.length >= 2
            width: parent.width
            height: root.expanded ? rows.implicitHeight : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
            Column {
                id: rows
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.entries
                    Column {
                        width: rows.width
                        spacing: 4
                        Item {
                            width: parent.width
                            height: 24
                            Pill {
                                id: rateChip
                                text: modelData.rateText
                                tone: modelData.rateAccent ? AppPalette.accent : AppPalette.textSecondary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            AppText {
                                anchors.left: rateChip.right
                                anchors.leftMargin: 8
                                anchors.right: entryTotal.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.traffic
                                size: 12
                                color: AppPalette.textSecondary
                                elide: Text.ElideRight
                            }
                            AppText {
                                id: entryTotal
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.total
                                size: 13
                                font.weight: Font.Bold
                                color: AppPalette.textPrimary
                            }
                        }
                        Row {
                            width: parent.width
                            height: 3
                            Rectangle {
                                width: parent.width * modelData.w1 / (modelData.w1 + modelData.w2)
                                height: 3
                                radius: 1.5
                                color: AppPalette.mix(AppPalette.alpha(AppPalette.accent, 0.55), AppPalette.primary, modelData.t)
                            }
                            Rectangle {
                                width: parent.width * modelData.w2 / (modelData.w1 + modelData.w2)
                                height: 3
                                radius: 1.5
                                color: AppPalette.primarySoft
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI

// "/notifications": every notice with its unread mark and a preview of its body, "Mark all
// read", and a tap that opens the notice in its dialog.
SupportPage {
    id: root
    property QtObject controller: SupportScreens.notices(root)
    readonly property var rows: root.controller.rows
    title: (Tr.revision, Tr.tr("home.entries.notifications"))

    RefreshWrapper {
        anchors.fill: parent
        flickable: flick
        minIntervalMs: 60000
        refreshAction: function() { root.controller.refresh() }
        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: Math.max(height + 1, content.height + 32)
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            Item {
                id: content
                width: Math.min(720, flick.width - 32)
                x: (flick.width - width) / 2
                y: 8
                height: root.rows.length > 0 ? list.height : flick.height - 16

                LoadingSpinner {
                    visible: root.rows.length === 0 && root.controller.loading
                    anchors.centerIn: parent
                }
                EmptyState {
                    visible: root.rows.length === 0 && !root.controller.loading
                    width: parent.width
                    height: Math.min(parent.height, 420)
                    icon: SI.campaign
                    title: (Tr.revision, Tr.tr("notice.empty"))
                }
                Column {
                    id: list
                    visible: root.rows.length > 0
                    width: parent.width
                    spacing: 12
                    Item {
                        width: parent.width
                        height: 32
                        Rectangle {
                            id: markAll
                            objectName: "markAllRead"
                            readonly property bool enabledState: root.controller.canMarkAllRead
                            readonly property color tone: enabledState ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.5)
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            height: 30
                            width: markRow.width + 24
                            radius: 15
                            color: AppPalette.alpha(tone, 0.1)
                            Row {
                                id: markRow
                                anchors.centerIn: parent
                                spacing: 6
                                Icon { icon: SI.doneAll; size: 16; color: markAll.tone; anchors.verticalCenter: parent.verticalCenter }
                                AppText {
                                    text: (Tr.revision, Tr.tr("notice.markAllRead"))
                                    color: markAll.tone
                                    size: 13
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: markAll.enabledState
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.controller.markAllRead()
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: rowsColumn.height
                        radius: 16
                        color: AppPalette.surface
                        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
                        clip: true
                        Column {
                            id: rowsColumn
                            width: parent.width
                            Repeater {
                                model: root.rows
                                NoticeRow {
                                    width: rowsColumn.width
                                    row: modelData
                                    last: index === root.rows.length - 1
                                    onTapped: root.controller.openNotice(modelData.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI
import "Tones.js" as Tones

// "/tickets/chat/:id": one ticket as a conversation, with its status in the header, "Resolved"
// while it is open, the reply composer (locked while support has not answered) or the closed bar.
SupportPage {
    id: root
    property QtObject controller: null
    readonly property var rows: controller ? controller.rows : []
    titleItem: Component {
        Column {
            spacing: 2
            AppText {
                width: parent.width
                text: root.controller ? root.controller.title : ""
                color: AppPalette.textPrimary
                size: 17
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                visible: root.controller !== null && root.controller.hasTicket
                spacing: 6
                readonly property color tint: Tones.color(AppPalette, root.controller ? root.controller.statusTone : "")
                Rectangle { width: 6; height: 6; radius: 3; color: parent.tint; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    text: root.controller && root.controller.statusKey !== "" ? (Tr.revision, Tr.tr(root.controller.statusKey)) : ""
                    color: parent.tint
                    size: 12
                }
            }
        }
    }
    actions: Component {
        Rectangle {
            objectName: "resolveTicket"
            visible: root.controller !== null && !root.controller.isClosed
            height: 32
            width: resolveRow.width + 22
            radius: 16
            color: AppPalette.alpha(AppPalette.danger, 0.1)
            Row {
                id: resolveRow
                anchors.centerIn: parent
                spacing: 6
                Icon { icon: SI.checkCircle; size: 16; color: AppPalette.danger; anchors.verticalCenter: parent.verticalCenter }
                AppText { text: (Tr.revision, Tr.tr("tickets.resolve")); color: AppPalette.danger; size: 13; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.controller.close()
            }
        }
    }

    Flickable {
        id: flick
        objectName: "messages"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomArea.top
        contentHeight: messageColumn.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: messageColumn
            width: Math.min(720, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            Repeater {
                model: root.rows
                TicketMessageBubble {
                    width: messageColumn.width
                    row: modelData
                    maxBubbleWidth: Math.max(220, Math.min(560, root.width * 0.78))
                }
            }
        }
        // After every rebuild the list glides to its end, once the new rows are laid out.
        NumberAnimation { id: toEnd; target: flick; property: "contentY"; duration: 260; easing.type: Easing.OutCubic }
        function scrollToEnd() {
            Qt.callLater(function() {
                Qt.callLater(function() {
                    var end = Math.max(0, flick.contentHeight - flick.height)
                    toEnd.stop()
                    toEnd.from = flick.contentY
                    toEnd.to = end
                    toEnd.start()
                })
            })
        }
    }
    Connections {
        target: root.controller
        function onConversationChanged() { flick.scrollToEnd() }
        function onReplySent() { composer.clear(); flick.scrollToEnd() }
    }
    LoadingSpinner {
        anchors.centerIn: flick
        visible: root.controller !== null && root.controller.busy && root.rows.length === 0
    }

    Item {
        id: bottomArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property bool closed: root.controller !== null && root.controller.isClosed
        height: closed ? closedBar.height : composer.height
        Behavior on height { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
        clip: true
        TicketClosedBar {
            id: closedBar
            width: parent.width
            anchors.bottom: parent.bottom
            subtitle: root.controller ? root.controller.closedAt : ""
            opacity: bottomArea.closed ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 260 } }
        }
        TicketComposer {
            id: composer
            width: parent.width
            anchors.bottom: parent.bottom
            controller: root.controller
            opacity: bottomArea.closed ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 260 } }
        }
    }
}

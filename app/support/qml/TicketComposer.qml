import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// The reply composer: a field of one to four lines (Enter starts a new line) and the round send
// button. Locked, with a note above it, while the ticket waits for support.
Rectangle {
    id: root
    property QtObject controller: null
    readonly property bool locked: controller !== null && controller.locked
    readonly property bool sending: controller !== null && controller.sending
    function clear() { field.editor.text = "" }
    height: column.height + 20
    color: AppPalette.surface
    Rectangle { width: parent.width; height: 1; color: AppPalette.primarySoft }
    Column {
        id: column
        width: Math.min(720, root.width - 32)
        x: (root.width - width) / 2
        y: 10
        spacing: 8
        Row {
            visible: root.locked
            width: parent.width
            spacing: 6
            Icon { icon: SI.info; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                width: parent.width - 22
                text: (Tr.revision, Tr.tr("tickets.compose.waitingStaff"))
                color: AppPalette.textSecondary
                size: 12
                wrapMode: Text.Wrap
            }
        }
        Item {
            width: parent.width
            height: Math.max(field.height, 44)
            AppTextField {
                id: field
                objectName: "replyField"
                anchors.left: parent.left
                anchors.right: sendButton.left
                anchors.rightMargin: 10
                anchors.bottom: parent.bottom
                label: (Tr.revision, Tr.tr(root.locked ? "tickets.compose.waitingStaff.hint" : "tickets.compose.hint"))
                hint: label
                minLines: 1
                maxLines: 4
                enabled: !root.locked && !root.sending
                inputMethodHints: Qt.ImhNone
            }
            Rectangle {
                id: sendButton
                objectName: "sendReply"
                readonly property bool active: !root.locked && !root.sending
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 44
                height: 44
                radius: 22
                color: active ? AppPalette.primary : AppPalette.alpha(AppPalette.primary, 0.35)
                Icon { anchors.centerIn: parent; visible: !root.sending; icon: SI.send; size: 20; color: "white" }
                ArcSpinner {
                    anchors.centerIn: parent
                    visible: root.sending
                    width: 18
                    height: 18
                    color: "white"
                    strokeWidth: 2.2
                    RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: root.sending && sendButton.visible }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: sendButton.active
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.send(field.text)
                }
            }
        }
    }
}

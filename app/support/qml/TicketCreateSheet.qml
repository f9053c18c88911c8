import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI
import "Tones.js" as Tones

// The new-ticket sheet: subject, priority, details and "Submit". The lengths are checked on
// submit; the sheet closes once the ticket is filed and keeps its input when it is not.
Column {
    id: root
    property QtObject sheet: null
    property QtObject controller: null
    property int level: 1
    spacing: 14
    padding: 20
    topPadding: 4

    Connections {
        target: root.controller
        function onCreated() { if (root.sheet) root.sheet.close(true) }
    }
    AppTextField {
        id: subject
        objectName: "ticketSubject"
        width: root.width - 40
        label: (Tr.revision, Tr.tr("tickets.subject"))
        hint: (Tr.revision, Tr.tr("tickets.subject.hint"))
    }
    Column {
        width: root.width - 40
        spacing: 8
        AppText {
            text: (Tr.revision, Tr.tr("tickets.level.label"))
            color: AppPalette.textSecondary
            size: 13
        }
        Rectangle {
            width: parent.width
            height: 40
            radius: 12
            color: AppPalette.surfaceMuted
            Row {
                anchors.fill: parent
                anchors.margins: 3
                Repeater {
                    model: [{ value: 0, key: "tickets.level.low", tone: "textSecondary" },
                            { value: 1, key: "tickets.level.mid", tone: "primary" },
                            { value: 2, key: "tickets.level.high", tone: "danger" }]
                    Rectangle {
                        readonly property bool selected: root.level === modelData.value
                        readonly property color tint: Tones.color(AppPalette, modelData.tone)
                        objectName: "level" + modelData.value
                        width: parent.width / 3
                        height: parent.height
                        radius: 10
                        color: selected ? AppPalette.alpha(tint, 0.14) : "transparent"
                        Behavior on color { ColorAnimation { duration: 180 } }
                        AppText {
                            anchors.centerIn: parent
                            text: (Tr.revision, Tr.tr(modelData.key))
                            color: parent.selected ? parent.tint : AppPalette.textSecondary
                            size: 14
                            font.weight: parent.selected ? Font.Bold : Font.Normal
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.level = modelData.value
                        }
                    }
                }
            }
        }
    }
    AppTextField {
        id: message
        objectName: "ticketMessage"
        width: root.width - 40
        label: (Tr.revision, Tr.tr("tickets.message"))
        hint: (Tr.revision, Tr.tr("tickets.message.hint"))
        minLines: 3
        maxLines: 5
    }
    PrimaryButton {
        objectName: "ticketSubmit"
        width: root.width - 40
        expand: true
        icon: SI.send
        label: (Tr.revision, Tr.tr("tickets.submit"))
        busy: root.controller ? root.controller.creating : false
        action: function() { if (root.controller) root.controller.submit(subject.text, message.text, root.level) }
    }
}

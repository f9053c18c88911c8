import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// In place of the composer once the ticket is closed: "This ticket is closed" and when.
Rectangle {
    id: root
    property string subtitle: ""
    height: 72
    color: AppPalette.surface
    Rectangle { width: parent.width; height: 1; color: AppPalette.primarySoft }
    Row {
        anchors.centerIn: parent
        spacing: 12
        Icon { icon: SI.taskAlt; size: 26; color: AppPalette.success; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText {
                text: (Tr.revision, Tr.tr("tickets.closedBar.title"))
                color: AppPalette.textPrimary
                size: 14
                font.weight: Font.DemiBold
            }
            AppText {
                visible: root.subtitle !== ""
                text: (Tr.revision, Tr.tr("tickets.closedBar.subtitle", { time: root.subtitle }))
                color: AppPalette.textSecondary
                size: 12
            }
        }
    }
}

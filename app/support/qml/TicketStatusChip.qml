import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "Tones.js" as Tones

// A ticket's status as a pill tinted with its colour: a 6 px dot and the label.
Rectangle {
    id: root
    property string statusKey: ""
    property string tone: "textSecondary"
    readonly property color tint: Tones.color(AppPalette, tone)
    height: 24
    width: Math.ceil(chipRow.implicitWidth) + 22
    radius: 12
    color: AppPalette.alpha(tint, 0.12)
    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 6
        Rectangle { width: 6; height: 6; radius: 3; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: root.statusKey !== "" ? (Tr.revision, Tr.tr(root.statusKey)) : ""
            color: root.tint
            size: 12
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

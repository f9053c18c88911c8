import QtQuick
import Vosk
import Vosk.Shell
import "StoreTone.js" as Tone

// An order's status as a small pill with a dot, in the status's tone.
Rectangle {
    id: root
    property string labelKey: "common.empty"
    property string tone: "secondary"
    readonly property color toneColor: Tone.color(AppPalette, tone)
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22
    radius: height / 2
    color: AppPalette.alpha(toneColor, 0.12)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle { width: 6; height: 6; radius: 3; color: root.toneColor; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr(root.labelKey))
            color: root.toneColor
            size: 11
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

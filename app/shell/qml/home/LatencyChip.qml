import QtQuick
import Vosk.Shell

// The latency of the selected node: a pulsing dot and "86ms" on a 12 % tint of its level colour.
Rectangle {
    id: root
    property int latency: 0
    property color tone: AppPalette.textSecondary
    property real pulse: pulseClock.value
    AmbientAnimation { id: pulseClock; duration: 1400; running: root.Showing.shown }

    implicitWidth: row.implicitWidth + 12
    implicitHeight: 24
    radius: height / 2
    color: AppPalette.alpha(tone, 0.12)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Item {
            width: 18.2
            height: 18.2
            readonly property real e: 1 - Math.pow(1 - root.pulse, 3)
            Rectangle {
                anchors.centerIn: parent
                width: 7 + 7 * parent.e
                height: width
                radius: width / 2
                color: root.tone
                opacity: 0.55 * (1 - parent.e)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 7
                height: 7
                radius: 3.5
                color: root.tone
                scale: 0.85 + 0.15 * (1 - Math.abs(2 * root.pulse - 1))
            }
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.latency + "ms"
            color: root.tone
            size: 12
            font.bold: true
        }
    }
}

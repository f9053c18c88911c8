import QtQuick
import Vosk.Shell
import Vosk.Nodes

// The measured download speed of a node, coloured by how fast it is; nothing before a test.
Rectangle {
    id: root
    property real speed: 0   // bytes per second
    readonly property string level: NodeFormat.speedLevelName(speed)
    readonly property color tone: level === "fast" ? AppPalette.success : level === "medium" ? AppPalette.warning : AppPalette.danger
    visible: level !== "unknown"
    implicitWidth: visible ? label.implicitWidth + 12 : 0
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: AppPalette.alpha(tone, level === "slow" ? 0.12 : 0.14)
    AppText {
        id: label
        anchors.centerIn: parent
        text: root.visible ? NodeFormat.speedText(root.speed) : ""
        color: root.tone
        size: 12
        font.weight: Font.DemiBold
    }
}

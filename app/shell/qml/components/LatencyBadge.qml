import QtQuick
import Vosk.Shell.Core
import Vosk

// The latency chip of node tiles; nothing (zero size) when there is no latency to show.
Item {
    id: root
    property var latencyMs: null
    property bool maintenance: false
    readonly property string kind: LatencyStyle.chipKind(latencyMs === undefined ? null : latencyMs, maintenance)
    readonly property color tone: kind === "good" ? AppPalette.success
                                : kind === "medium" ? AppPalette.warning
                                : kind === "poor" ? AppPalette.danger : AppPalette.textSecondary
    readonly property real tint: kind === "poor" ? 0.12 : (kind === "maintenance" ? 0.12 : 0.14)

    visible: kind !== "none"
    implicitWidth: kind === "none" ? 0 : label.implicitWidth + 16
    implicitHeight: kind === "none" ? 0 : label.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppPalette.alpha(root.tone, root.tint)
    }
    AppText {
        id: label
        anchors.centerIn: parent
        text: root.kind === "maintenance" ? (Tr.revision, Tr.tr("nodes.maintenance"))
              : (root.kind === "none" ? "" : LatencyStyle.labelOf(root.latencyMs))
        color: root.tone
        size: 12
        font.weight: Font.DemiBold
    }
}

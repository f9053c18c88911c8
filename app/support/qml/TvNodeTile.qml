import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// A node of the chosen region: its name, the latency the TV measured, and a spinner while it
// is being pushed, a check when the TV runs it, else a play icon. The pushed and the current
// node do not react to taps.
Rectangle {
    id: root
    property var entry: ({})
    readonly property bool pending: entry.pending === true
    readonly property bool current: entry.current === true
    readonly property bool tappable: !pending && !current
    signal tapped()
    radius: 14
    color: hover.containsMouse && tappable ? AppPalette.alpha(AppPalette.primary, 0.06) : AppPalette.surface
    border.width: pending || current ? 2 : 1
    border.color: pending || current ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.16)
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            width: parent.width
            text: root.entry.name || ""
            color: AppPalette.textPrimary
            size: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            visible: root.entry.latencyLabel !== undefined
            text: root.entry.latencyLabel || ""
            size: 12
            color: root.entry.latencyLevel === "good" ? AppPalette.success
                 : root.entry.latencyLevel === "medium" ? AppPalette.warning
                 : root.entry.latencyLevel === "poor" ? AppPalette.danger : AppPalette.textSecondary
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        LoadingSpinner { anchors.centerIn: parent; visible: root.pending }
        Icon {
            anchors.centerIn: parent
            visible: !root.pending
            icon: root.current ? SI.checkCircle : SI.play
            size: 20
            color: root.current ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.8)
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.tappable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
}

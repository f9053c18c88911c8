import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// The TV's state at the top of the paired view: connected (with the TV's VPN line and the
// pulsing dot while its VPN runs) or unreachable.
Rectangle {
    id: root
    property bool reachable: true
    property string vpnLine: ""
    property bool vpnConnected: false
    readonly property color tone: reachable ? AppPalette.primary : AppPalette.warning
    height: 72
    radius: 16
    color: AppPalette.surface
    border.color: AppPalette.alpha(root.tone, 0.22)
    Rectangle {
        id: iconBox
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 12
        color: AppPalette.alpha(root.tone, 0.12)
        Icon { anchors.centerIn: parent; icon: root.reachable ? SI.tv : SI.tvOff; size: 24; color: root.tone }
    }
    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: 12
        anchors.right: dot.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr(root.reachable ? "tv_push.connected" : "tv_push.unreachable"))
            color: root.reachable ? AppPalette.textPrimary : AppPalette.warning
            size: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: root.reachable ? root.vpnLine : (Tr.revision, Tr.tr("tv_push.unreachable_hint"))
            color: AppPalette.textSecondary
            size: 13
            elide: Text.ElideRight
        }
    }
    TvStatusDot {
        id: dot
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        pulsing: root.reachable && root.vpnConnected
        color: !root.reachable ? AppPalette.warning : root.vpnConnected ? AppPalette.success : AppPalette.textSecondary
    }
}

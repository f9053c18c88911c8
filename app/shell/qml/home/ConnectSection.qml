import QtQuick
import Vosk 1.0
import Vosk.Shell

// The connect button sized to the height it is given, with the status line under it when
// there is room (above 140 px). While the connect checks run both show "connecting".
Item {
    id: root
    property var home: null
    property var vpn: null
    property var view: null

    readonly property bool preflight: home ? home.preflightBusy : false
    readonly property string vpnStatus: vpn ? vpn.status : "disconnected"
    readonly property string shown: HomeLayout.shownStatus(vpnStatus, preflight)
    readonly property bool lineShown: HomeLayout.showsStatusLine(height)
    readonly property string elapsed: shown === "connected" && vpn ? HomeLayout.elapsedText(seconds) : ""
    // The time connected follows the connection only while the button is on screen: a label
    // that changes every second on a hidden tab would still draw a frame every second.
    property int seconds: 0
    Binding on seconds {
        when: root.Showing.shown
        value: root.vpn ? root.vpn.connectedSeconds : 0
        restoreMode: Binding.RestoreNone
    }
    readonly property color lineColor: shown === "connected" ? "#3DBE7B"
                                       : shown === "connecting" ? AppPalette.primary
                                       : shown === "error" ? AppPalette.danger : AppPalette.textSecondary

    Column {
        anchors.centerIn: parent
        spacing: 8
        ConnectButton {
            anchors.horizontalCenter: parent.horizontalCenter
            // The line's room is made for its designed size; what a larger text scale adds to
            // it comes off the button, so the line never runs into what lies below.
            size: Math.max(80, HomeLayout.connectButtonSize(root.height)
                               - (root.lineShown ? Math.ceil(statusLine.implicitHeight * (1 - 1 / Typography.scale)) : 0))
            status: root.shown
            elapsed: root.elapsed
            pressAction: function() { if (root.view) root.view.connectPressed() }
        }
        AppText {
            id: statusLine
            visible: root.lineShown
            anchors.horizontalCenter: parent.horizontalCenter
            text: (Tr.revision, Tr.tr(HomeLayout.statusTextKey(root.vpnStatus, root.preflight)))
            color: root.lineColor
            size: 13
            font.weight: root.shown === "connected" || root.shown === "error" ? Font.DemiBold : Font.Normal
            Behavior on color { ColorAnimation { duration: 260 } }
        }
    }
}

import QtQuick
import Vosk.Shell

// A node tile's round probe button (speed test or ping): a spinner while its probe runs,
// greyed and inert for a node that cannot be probed.
Item {
    id: root
    property string icon: ""
    property bool busy: false
    property bool probeEnabled: true
    signal tapped()
    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.textPrimary
        opacity: root.probeEnabled && !root.busy ? (mouse.pressed ? 0.10 : (mouse.containsMouse ? 0.05 : 0)) : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    Icon {
        visible: !root.busy
        anchors.centerIn: parent
        icon: root.icon
        size: 22
        color: !root.probeEnabled ? AppPalette.alpha(AppPalette.textSecondary, 0.3) : AppPalette.textSecondary
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 16
        height: 16
        color: AppPalette.primary
        strokeWidth: 1.5
        span: 270
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.busy && Showing.shown }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: root.probeEnabled
        enabled: root.probeEnabled
        cursorShape: root.probeEnabled && !root.busy ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (!root.busy) root.tapped()
    }
}

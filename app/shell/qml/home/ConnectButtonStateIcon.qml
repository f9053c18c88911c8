import QtQuick
import Vosk 1.0
import Vosk.Shell

// The icon on the connect button's face. A status change cross-switches it: the old icon fades
// and shrinks away while the new one fades and grows in, each keeping the motion of its status.
Item {
    id: root
    property string status: "disconnected"
    property string icon: ""
    property color color: "white"
    property real spin: 0
    property real pulse: 0
    property real size: 24

    // What the icon shows now and what it showed before the last status change. The style and
    // the status reach us as separate changes in no fixed order, so they are taken together once
    // they have all arrived.
    property string shownStatus: status
    property string shownIcon: icon
    property color shownColor: color
    property string leavingStatus: ""
    property string leavingIcon: ""
    property color leavingColor: "transparent"
    property real switchProgress: 1

    implicitWidth: size
    implicitHeight: size

    function take() {
        if (status !== shownStatus) {
            leavingStatus = shownStatus
            leavingIcon = shownIcon
            leavingColor = shownColor
            switchAnim.restart()
        }
        shownStatus = status
        shownIcon = icon
        shownColor = color
    }
    Component.onCompleted: {
        // Drop the initial bindings: from here on the shown values change only through take().
        shownStatus = status
        shownIcon = icon
        shownColor = color
    }
    onStatusChanged: Qt.callLater(take)
    onIconChanged: Qt.callLater(take)
    onColorChanged: Qt.callLater(take)

    NumberAnimation { id: switchAnim; target: root; property: "switchProgress"; from: 0; to: 1; duration: 260 }

    function turn(s) { return s === "connecting" ? root.spin * 360 : (s === "disconnecting" ? -root.spin * 180 : 0) }
    function fade(s) {
        return s === "disconnected" ? 0.75 + 0.25 * root.pulse
                                    : (s === "disconnecting" ? 0.55 + 0.35 * (1 - root.spin) : 1)
    }

    Icon {
        objectName: "leavingStateIcon"
        anchors.centerIn: parent
        visible: switchAnim.running
        icon: root.leavingIcon
        size: root.size
        color: root.leavingColor
        rotation: root.turn(root.leavingStatus)
        scale: 1 - root.switchProgress
        opacity: root.fade(root.leavingStatus) * (1 - root.switchProgress)
    }
    Icon {
        objectName: "stateIcon"
        anchors.centerIn: parent
        icon: root.shownIcon
        size: root.size
        color: root.shownColor
        rotation: root.turn(root.shownStatus)
        scale: root.switchProgress
        opacity: root.fade(root.shownStatus) * root.switchProgress
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The checkout's pay bar: the brand gradient with the label and its icon, a spinner while
// busy, dimmed and deaf to taps while disabled.
Item {
    id: root
    property string label: ""
    property string icon: ""
    property bool busy: false
    property bool enabledState: true
    signal tapped()
    implicitHeight: 48
    opacity: root.enabledState || root.busy ? 1 : 0.55
    Rectangle {
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppPalette.brandPrimary }
            GradientStop { position: 1; color: AppPalette.brandAccent }
        }
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        visible: !root.busy
        Icon { icon: root.icon; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter; visible: root.icon !== "" }
        AppText {
            text: root.label
            color: "white"
            size: 16
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 20
        height: 20
        color: "white"
        strokeWidth: 2.4
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: Showing.shown }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabledState && !root.busy
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
}

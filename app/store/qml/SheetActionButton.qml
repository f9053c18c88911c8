import QtQuick
import Vosk
import Vosk.Shell

// A compact sheet button: filled in its tone or outlined; busy keeps the frame and hides the
// label behind a spinner; without an action it takes no taps.
Rectangle {
    id: root
    property color tone: AppPalette.primary
    property string label: ""
    property bool filled: true
    property var action: null
    property bool busy: false
    readonly property color ink: filled ? "white" : tone
    implicitWidth: text.implicitWidth + 32
    height: 52
    radius: 12
    color: filled ? tone : "transparent"
    border.width: 1
    border.color: filled ? tone : AppPalette.alpha(tone, 0.5)
    AppText {
        id: text
        anchors.centerIn: parent
        text: root.label
        size: 15
        font.weight: Font.Bold
        color: root.ink
        opacity: root.busy ? 0 : 1
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 16
        height: 16
        color: root.ink
        strokeWidth: 2
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: parent.visible }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.action !== null && root.action !== undefined
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.action()
    }
}

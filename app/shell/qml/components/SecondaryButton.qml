import QtQuick
import Vosk.Shell.Core

// The outlined button: border at 40 % (20 % when disabled), content in the colour.
Item {
    id: root
    property string label: ""
    property var action: null
    property string icon: ""
    property bool busy: false
    property bool expand: false
    property bool danger: false
    readonly property bool enabledState: !busy && action !== null && action !== undefined
    readonly property color tone: danger ? AppPalette.danger : AppPalette.primary

    implicitHeight: 48
    implicitWidth: expand ? (parent ? parent.width : 200) : content.implicitWidth + 48

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: mouse.pressed ? AppPalette.alpha(root.tone, 0.08) : "transparent"
        border.width: 1
        border.color: AppPalette.alpha(root.tone, root.enabledState ? 0.4 : 0.2)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        opacity: root.busy ? 0 : (root.enabledState ? 1 : 0.5)
        Icon {
            visible: root.icon !== ""
            icon: root.icon
            size: 18
            color: root.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: root.label
            color: root.tone
            size: 15
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width - 32 - (root.icon !== "" ? 26 : 0))
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 16
        height: 16
        color: root.tone
        strokeWidth: 2
        RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: root.busy && Showing.shown }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: root.enabledState ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.enabledState) root.action()
    }
}

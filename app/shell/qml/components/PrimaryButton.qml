import QtQuick
import Vosk.Shell.Core

// The shared filled button. Without an action (null) or while busy it is disabled (50 %);
// while busy a white ring replaces the content, which keeps its place.
Item {
    id: root
    property string label: ""
    property var action: null
    property string icon: ""
    property bool busy: false
    property bool expand: false
    property bool danger: false
    readonly property bool enabledState: !busy && action !== null && action !== undefined
    readonly property color fill: danger ? AppPalette.danger : AppPalette.primary

    implicitHeight: 48
    implicitWidth: expand ? (parent ? parent.width : 200) : content.implicitWidth + 48
    opacity: enabledState ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: mouse.pressed ? Qt.darker(root.fill, 1.1) : (mouse.containsMouse ? Qt.lighter(root.fill, 1.06) : root.fill)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        opacity: root.busy ? 0 : 1
        Icon {
            visible: root.icon !== ""
            icon: root.icon
            size: 18
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            id: labelText
            text: root.label
            color: "white"
            size: 15
            font.weight: Font.Bold
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            width: Math.min(metrics.advanceWidth + 1, Math.max(0, root.width - 32 - (root.icon !== "" ? 26 : 0)))
            anchors.verticalCenter: parent.verticalCenter
            TextMetrics { id: metrics; font: labelText.font; text: root.label }
        }
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 18
        height: 18
        color: "white"
        strokeWidth: 2
        RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: root.busy && Showing.shown }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.enabledState ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.enabledState) root.action()
    }
}

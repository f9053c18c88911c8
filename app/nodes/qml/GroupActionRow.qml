import QtQuick
import Vosk.Shell

// A row of a country's action card: icon, description and a pill button. While busy the label
// keeps its place, hidden under a spinner; without an action the pill does nothing.
Item {
    id: root
    property string icon: ""
    property string description: ""
    property string label: ""
    property bool busy: false
    property var action: null
    property string tourAnchor: ""
    implicitHeight: Math.max(text.implicitHeight, pill.height) + 4

    Icon {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        icon: root.icon
        size: 16
        color: AppPalette.primary
    }
    AppText {
        id: text
        anchors.left: glyph.right
        anchors.leftMargin: 6
        anchors.right: pill.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.description
        color: AppPalette.textSecondary
        size: 13
        lineHeight: 1.4
        wrapMode: Text.Wrap
    }
    Rectangle {
        id: pill
        objectName: "actionPill"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: pillLabel.implicitWidth + 24
        height: pillLabel.implicitHeight + 12
        radius: height / 2
        color: AppPalette.alpha(AppPalette.primary, root.busy ? 0.08 : (mouse.pressed ? 0.16 : 0.10))
        AppText {
            id: pillLabel
            anchors.centerIn: parent
            text: root.label
            color: AppPalette.primary
            size: 13
            font.weight: Font.DemiBold
            opacity: root.busy ? 0 : 1
        }
        ArcSpinner {
            visible: root.busy
            anchors.centerIn: parent
            width: 14
            height: 14
            color: AppPalette.primary
            strokeWidth: 1.5
            span: 270
            RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.busy && Showing.shown }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            cursorShape: root.action ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (root.action) root.action()
        }
    }
}

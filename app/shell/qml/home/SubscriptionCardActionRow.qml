import QtQuick
import Vosk.Shell

// A tappable rounded row on its colour at 8 %, content centred: icon, semibold label, chevron.
Rectangle {
    id: root
    property string icon: ""
    property color tint: AppPalette.primary
    property string label: ""
    property var action: null

    implicitHeight: Math.max(40, content.height + 16)
    radius: 10
    color: AppPalette.alpha(tint, mouse.pressed ? 0.14 : 0.08)
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        width: Math.min(implicitWidth, root.width - 24)
        Icon { icon: root.icon; size: 18; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 24 - 2 * 18 - 12)
            text: root.label
            color: root.tint
            size: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Icon { icon: Icons.chevronRight; size: 18; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

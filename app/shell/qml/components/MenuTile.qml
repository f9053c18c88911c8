import QtQuick
import Vosk.Shell.Core

// One row of an anchored menu: icon, label and a check mark when ticked.
Item {
    id: root
    property var value
    property string label: ""
    property string icon: ""
    property bool ticked: false
    // Where the icon's box starts (and the check mark's ends): menus use 14, a sheet lines its
    // rows up with its title.
    property real inset: 14
    signal selected(var value)

    implicitHeight: 44
    implicitWidth: 240

    Rectangle {
        anchors.fill: parent
        color: AppPalette.textPrimary
        opacity: mouse.pressed ? 0.08 : (mouse.containsMouse ? 0.04 : 0)
    }
    Icon {
        id: leading
        x: root.inset
        anchors.verticalCenter: parent.verticalCenter
        icon: root.icon
        size: 18
        color: AppPalette.textSecondary
    }
    AppText {
        anchors.left: leading.right
        anchors.leftMargin: 12
        anchors.right: tick.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: AppPalette.textPrimary
        size: 14
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    Icon {
        id: tick
        anchors.right: parent.right
        anchors.rightMargin: root.inset
        anchors.verticalCenter: parent.verticalCenter
        visible: root.ticked
        icon: Icons.check
        size: 18
        color: AppPalette.primary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.selected(root.value)
    }
}

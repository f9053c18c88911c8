import QtQuick
import Vosk.Shell

// One way to get data back: a tinted icon box, title and description, and a chevron while it
// can be tapped. Disabled it is greyed out and may explain why instead of describing.
Item {
    id: root
    property string icon: ""
    property color accent: AppPalette.primary
    property string title: ""
    property string description: ""
    property string disabledDescription: ""
    property bool tileEnabled: true
    property var action: null
    readonly property color iconColor: tileEnabled ? accent : AppPalette.alpha(AppPalette.textSecondary, 0.4)

    implicitHeight: Math.max(40, texts.height) + 24
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: AppPalette.textPrimary
        opacity: mouse.pressed ? 0.06 : 0
    }
    Rectangle {
        id: box
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: AppPalette.alpha(root.iconColor, 0.10)
        Icon { anchors.centerIn: parent; icon: root.icon; size: 22; color: root.iconColor }
    }
    Column {
        id: texts
        anchors.left: box.right
        anchors.leftMargin: 12
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: root.title
            color: root.tileEnabled ? AppPalette.textPrimary : AppPalette.alpha(AppPalette.textSecondary, 0.5)
            size: 15
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            text: !root.tileEnabled && root.disabledDescription !== "" ? root.disabledDescription : root.description
            color: root.tileEnabled ? AppPalette.textSecondary : AppPalette.alpha(AppPalette.textSecondary, 0.4)
            size: 13
            lineHeight: 1.2
            wrapMode: Text.Wrap
        }
    }
    Icon {
        id: chevron
        visible: root.tileEnabled
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: Icons.chevronRight
        size: 20
        color: AppPalette.textSecondary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.tileEnabled
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.action) root.action()
    }
}

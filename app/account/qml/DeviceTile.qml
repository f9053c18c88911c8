import QtQuick
import Vosk
import Vosk.Shell
import "AccountIcons.js" as AI

// One device of the account (the map DeviceRow gives): an optional leading element, platform
// icon, title with the current tag, last seen, details, and a trailing element.
Rectangle {
    id: root
    property var device: ({})
    property bool selected: false
    property var tapAction: null
    property Component trailing: null
    // In front of the platform icon (the device-limit sheet's radio).
    property Component leading: null
    implicitHeight: Math.max(72, texts.implicitHeight + 24)
    radius: 14
    color: AppPalette.surface
    border.color: root.selected ? AppPalette.primary : AppPalette.primarySoft
    border.width: root.selected ? 1.2 : 0.8

    Loader {
        id: leadingLoader
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.leading
    }
    Rectangle {
        id: iconBox
        x: root.leading ? leadingLoader.x + leadingLoader.width + 10 : 14
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: AppPalette.alpha(AppPalette.primary, 0.12)
        Icon { anchors.centerIn: parent; icon: AI.platformIcon(root.device.icon); size: 22; color: AppPalette.primary }
    }
    Column {
        id: texts
        anchors.left: iconBox.right
        anchors.leftMargin: 12
        anchors.right: trailingLoader.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 6
            AppText {
                width: Math.min(implicitWidth, parent.width - (tag.visible ? tag.width + 6 : 0))
                text: root.device.title || ""
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            AppText {
                id: tag
                visible: !!root.device.current
                text: (Tr.revision, Tr.tr("devices.current.tag"))
                color: AppPalette.primary
                size: 12
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        AppText { width: parent.width; text: root.device.lastSeen || ""; color: AppPalette.textSecondary; size: 12; elide: Text.ElideRight }
        AppText { width: parent.width; visible: !!root.device.details; text: root.device.details || ""; color: AppPalette.textSecondary; size: 12; elide: Text.ElideRight }
    }
    Loader {
        id: trailingLoader
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.trailing
    }
    MouseArea {
        anchors.fill: parent
        z: -1
        enabled: root.tapAction !== null
        onClicked: root.tapAction()
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// "/profile/devices": the account's devices with the plan's slots, nicknames, removal of other
// devices and the sign-out of this one.
AccountPage {
    id: root
    property QtObject controller: AccountScreens.devices(root)
    readonly property bool empty: root.controller.deviceCount === 0
    // PageState: 0 idle, 1 loading, 2 loaded, 3 error.
    readonly property int pageState: root.controller.status
    title: (Tr.revision, Tr.tr("devices.title"))
    refreshAction: function() { root.controller.load() }
    maxContentWidth: 720

    LoadingSpinner {
        visible: root.empty && root.pageState === 1
        anchors.horizontalCenter: parent.horizontalCenter
    }
    ErrorState {
        visible: root.empty && root.pageState === 3
        width: parent.width
        height: 260
        message: root.controller.error
        retryAction: function() { root.controller.load() }
    }
    EmptyState {
        visible: root.empty && root.pageState === 2
        width: parent.width
        height: root.height * 0.6
        icon: AI.genericDevice
        title: (Tr.revision, Tr.tr("devices.empty.title"))
        message: (Tr.revision, Tr.tr("devices.empty.subtitle"))
    }

    // Limit header.
    Rectangle {
        visible: !root.empty
        width: parent.width
        height: headerColumn.implicitHeight + 24
        radius: 14
        color: AppPalette.surface
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
        Column {
            id: headerColumn
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 10
            Item {
                width: parent.width
                height: 22
                Icon { id: limitIcon; icon: AI.devices; size: 20; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText { anchors.left: limitIcon.right; anchors.leftMargin: 8; anchors.verticalCenter: parent.verticalCenter; text: (Tr.revision, Tr.tr("devices.limit.label")); color: AppPalette.textPrimary; size: 14; font.weight: Font.DemiBold }
                AppText { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: (Tr.revision, root.controller.limitText); color: AppPalette.textSecondary; size: 14; font.weight: Font.DemiBold }
            }
            Rectangle {
                visible: root.controller.deviceLimit > 0
                width: parent.width
                height: 6
                radius: 3
                color: AppPalette.alpha(AppPalette.textSecondary, 0.15)
                Rectangle {
                    height: parent.height
                    radius: 3
                    width: parent.width * root.controller.limitRatio
                    color: root.controller.limitLevel === "danger" ? AppPalette.danger
                         : root.controller.limitLevel === "warning" ? AppPalette.warning : AppPalette.primary
                }
            }
        }
    }

    Repeater {
        model: (Tr.revision, root.controller.devices)
        DeviceTile {
            width: root.column.width
            device: modelData
            trailing: Component {
                IconCircleButton {
                    id: more
                    icon: AI.moreVert
                    iconColor: AppPalette.textSecondary
                    action: function() { root.openMenu(more, modelData) }
                }
            }
        }
    }

    function openMenu(anchorItem, device) {
        var p = anchorItem.mapToItem(root, 0, 0)
        var items = [{ value: "rename", label: Tr.tr("devices.action.rename"), icon: AI.edit }]
        if (device.current) items.push({ value: "logoutCurrent", label: Tr.tr("devices.action.logout"), icon: AI.logout })
        else items.push({ value: "kick", label: Tr.tr("devices.action.remove"), icon: AI.personRemove })
        menuLoader.deviceId = device.deviceId
        menuLoader.anchorRect = Qt.rect(p.x, p.y, anchorItem.width, anchorItem.height)
        menuLoader.items = items
        menuLoader.active = true
    }
    Loader {
        id: menuLoader
        parent: root
        anchors.fill: parent
        z: 10
        active: false
        property string deviceId: ""
        property rect anchorRect
        property var items: []
        sourceComponent: AnchoredMenu {
            anchorRect: menuLoader.anchorRect
            items: menuLoader.items
            onClosed: function(value) {
                menuLoader.active = false
                if (value === "rename") root.controller.rename(menuLoader.deviceId)
                else if (value === "kick") root.controller.kick(menuLoader.deviceId)
                else if (value === "logoutCurrent") root.controller.logoutCurrent()
            }
        }
    }
}

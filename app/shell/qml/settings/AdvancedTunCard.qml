import QtQuick
import Vosk
import Vosk.Shell

// The collapsible card of the TUN options: the title over the warning and an arrow that turns
// when open; the stack, strict route and MTU rows cross-fade in and out.
Rectangle {
    id: root
    property QtObject view: null
    property bool open: false
    implicitHeight: header.height + (open ? rows.implicitHeight : 0)
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    radius: 14
    color: AppPalette.surface
    clip: true

    Item {
        id: header
        objectName: "advancedHeader"
        width: parent.width
        height: Math.max(60, headerTexts.implicitHeight + 24)
        Column {
            id: headerTexts
            anchors.right: arrow.left
            anchors.rightMargin: 10
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText {
                width: parent.width
                text: (Tr.revision, Tr.tr("vpn_settings.advanced.section"))
                color: AppPalette.textPrimary
                size: 14
                font.weight: Font.DemiBold
            }
            AppText {
                width: parent.width
                text: (Tr.revision, Tr.tr("vpn_settings.advanced.warning"))
                color: AppPalette.warning
                size: 12
                lineHeight: 1.3
                wrapMode: Text.Wrap
            }
        }
        Icon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.expandMore
            size: 22
            color: AppPalette.textSecondary
            rotation: root.open ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 180 } }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open = !root.open
        }
    }
    Column {
        id: rows
        y: header.height
        width: parent.width
        opacity: root.open ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        SettingsChoiceTile {
            objectName: "tunStackTile"
            width: parent.width
            divider: true
            icon: Icons.memory
            title: (Tr.revision, Tr.tr("vpn_settings.advanced.stack"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.advanced.stack.desc"))
            choices: [{ value: "mixed", label: "vpn_settings.advanced.stack.mixed" },
                      { value: "gvisor", label: "vpn_settings.advanced.stack.gvisor" },
                      { value: "system", label: "vpn_settings.advanced.stack.system" }]
            value: root.view ? root.view.tunStack : "mixed"
            onChanged: function(value) { root.view.setTunStack(value) }
        }
        SettingsTile {
            objectName: "strictRouteTile"
            width: parent.width
            divider: true
            icon: Icons.shield
            title: (Tr.revision, Tr.tr("vpn_settings.advanced.strictRoute"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.advanced.strictRoute.desc"))
            tapAction: function() { root.view.setStrictRoute(!root.view.strictRoute) }
            trailing: AppSwitch {
                checked: root.view ? root.view.strictRoute : true
                onToggled: function(value) { root.view.setStrictRoute(value) }
            }
        }
        SettingsTile {
            objectName: "mtuTile"
            width: parent.width
            divider: true
            icon: Icons.tune
            title: (Tr.revision, Tr.tr("vpn_settings.advanced.mtu"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.advanced.mtu.desc"))
            tapAction: function() { root.view.editMtu() }
            trailing: AppText {
                text: root.view ? (Tr.revision, root.view.mtuText) : ""
                color: AppPalette.textSecondary
                size: 13
            }
        }
    }
}

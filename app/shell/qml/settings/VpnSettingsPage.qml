import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Settings

// "/settings/vpn": the routing mode and the direct domains (China region only), the IP stack,
// the local proxy's port, the TUN options and the reset of these settings. Every value and
// change belongs to `view` (VpnSettingsView).
SettingsPage {
    id: root
    property QtObject view: SettingsScreens.vpnSettings(root)
    title: (Tr.revision, Tr.tr("vpn_settings.title"))

    SettingsSectionHeader {
        visible: root.view.routingShown
        text: (Tr.revision, Tr.tr("vpn_settings.routing.section"))
    }
    SettingsGroup {
        visible: root.view.routingShown
        width: parent.width
        SettingsChoiceTile {
            objectName: "routeModeTile"
            width: parent.width
            icon: Icons.altRoute
            title: (Tr.revision, Tr.tr("vpn_settings.routeMode"))
            subtitle: root.view.routingMode === "smart" ? (Tr.revision, Tr.tr("vpn_settings.routeMode.desc.smart"))
                                                        : (Tr.revision, Tr.tr("vpn_settings.routeMode.desc.global"))
            choices: [{ value: "smart", label: "vpn_settings.routeMode.smart", description: "vpn_settings.routeMode.desc.smart" },
                      { value: "proxy", label: "vpn_settings.routeMode.global", description: "vpn_settings.routeMode.desc.global" }]
            value: root.view.routingMode
            onChanged: function(value) { root.view.setRoutingMode(value) }
        }
        SettingsTile {
            objectName: "directDomainsTile"
            width: parent.width
            divider: true
            icon: Icons.language
            title: (Tr.revision, Tr.tr("vpn_settings.direct.manage"))
            subtitle: (Tr.revision, root.view.directSubtitle)
            tapAction: function() { root.view.openDirectDomains() }
            trailing: SettingsChevron {}
        }
    }

    SettingsSectionHeader { text: (Tr.revision, Tr.tr("vpn_settings.network")) }
    SettingsGroup {
        width: parent.width
        SettingsChoiceTile {
            objectName: "ipStackTile"
            width: parent.width
            icon: Icons.lan
            title: (Tr.revision, Tr.tr("vpn_settings.ipStack"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.ipStack.desc"))
            choices: [{ value: "auto", label: "vpn_settings.ipStack.auto" },
                      { value: "v4", label: "vpn_settings.ipStack.v4" },
                      { value: "v6", label: "vpn_settings.ipStack.v6" }]
            disabled: root.view.v6Available ? [] : ["v6"]
            value: root.view.ipStack
            onChanged: function(value) { root.view.setIpStack(value) }
        }
    }
    AppText {
        objectName: "compatWarning"
        visible: root.view.compatWarning
        width: parent.width
        leftPadding: 4
        rightPadding: 4
        text: (Tr.revision, Tr.tr("vpn_settings.ipStack.compat_warning"))
        color: AppPalette.warning
        size: 12
        lineHeight: 1.3
        wrapMode: Text.Wrap
    }

    SettingsSectionHeader { text: (Tr.revision, Tr.tr("vpn_settings.mixed.section")) }
    SettingsGroup {
        width: parent.width
        SettingsTile {
            objectName: "mixedPortTile"
            width: parent.width
            icon: Icons.ethernet
            title: (Tr.revision, Tr.tr("vpn_settings.mixed.port"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.mixed.port.desc"))
            tapAction: function() { root.view.editMixedPort() }
            trailing: AppText {
                text: root.view.mixedPort
                color: AppPalette.textSecondary
                size: 14
                font.family: "monospace"
            }
        }
    }

    Item { width: 1; height: 8 }
    AdvancedTunCard {
        objectName: "advancedCard"
        width: parent.width
        view: root.view
    }

    Item { width: 1; height: 8 }
    SettingsGroup {
        width: parent.width
        SettingsTile {
            objectName: "resetAllTile"
            width: parent.width
            icon: Icons.restart
            title: (Tr.revision, Tr.tr("vpn_settings.resetAll"))
            subtitle: (Tr.revision, Tr.tr("vpn_settings.resetAll.desc"))
            tapAction: function() { root.view.confirmResetAll() }
            trailing: SettingsChevron {}
        }
    }
}

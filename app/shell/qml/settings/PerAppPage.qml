import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Settings

// "/settings/vpn/per-app": the applications that use the VPN (or, in blacklist mode, bypass it).
// Where the system lists no applications, as on this desktop, it ends in its empty state.
SettingsPage {
    id: root
    property QtObject view: SettingsScreens.perApp(root)
    title: root.view.mode === "blacklist" ? (Tr.revision, Tr.tr("vpn_settings.perApp.title.blacklist"))
                                          : (Tr.revision, Tr.tr("vpn_settings.perApp.title.whitelist"))
    actions: [
        Item {
            width: 40
            height: 40
            IconCircleButton {
                objectName: "filterButton"
                anchors.fill: parent
                icon: Icons.filterList
                tooltip: (Tr.revision, Tr.tr("vpn_settings.perApp.filters"))
                action: function() { filterMenu.visible = !filterMenu.visible }
            }
            Rectangle {
                visible: root.view.filtersOn
                x: 28
                y: 6
                width: 8
                height: 8
                radius: 4
                color: AppPalette.primary
            }
        }
    ]

    Rectangle {
        id: filterMenu
        visible: false
        width: parent.width
        height: filterColumn.implicitHeight + 8
        radius: 12
        color: AppPalette.surface
        Column {
            id: filterColumn
            y: 4
            width: parent.width
            Repeater {
                model: [{ key: "vpn_settings.perApp.onlySelected", on: root.view.onlySelected, flip: function() { root.view.toggleOnlySelected() } },
                        { key: "vpn_settings.perApp.hideSystem", on: root.view.hideSystem, flip: function() { root.view.toggleHideSystem() } }]
                Item {
                    width: filterColumn.width
                    height: 44
                    Icon {
                        id: box
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: modelData.on ? Icons.checkBox : Icons.checkBoxBlank
                        size: 20
                        color: modelData.on ? AppPalette.primary : AppPalette.textSecondary
                    }
                    AppText {
                        anchors.left: box.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: (Tr.revision, Tr.tr(modelData.key))
                        color: AppPalette.textPrimary
                        size: 14
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: modelData.flip() }
                }
            }
        }
    }

    LoadingSpinner {
        visible: root.view.loading
        anchors.horizontalCenter: parent.horizontalCenter
    }
    EmptyState {
        objectName: "perAppEmpty"
        visible: !root.view.loading && !root.view.hasApps
        width: parent.width
        height: 320
        icon: Icons.apps
        title: (Tr.revision, Tr.tr("vpn_settings.perApp.empty.title"))
        message: (Tr.revision, Tr.tr("vpn_settings.perApp.empty.desc"))
    }

    // Where the system lists applications: the search, the counts and bulk chips, the list.
    Rectangle {
        visible: !root.view.loading && root.view.hasApps
        width: parent.width
        height: headerColumn.implicitHeight + 24
        radius: 14
        color: AppPalette.surface
        Column {
            id: headerColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
            AppTextField {
                width: parent.width
                label: (Tr.revision, Tr.tr("vpn_settings.perApp.search"))
                leadingIcon: Icons.search
                onTextChanged: root.view.setQuery(text)
            }
            Item {
                width: parent.width
                height: 32
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr("vpn_settings.perApp.countOf", { selected: String(root.view.selectedCount), total: String(root.view.totalCount) }))
                    color: AppPalette.textSecondary
                    size: 13
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    TextLinkButton {
                        label: (Tr.revision, Tr.tr("vpn_settings.perApp.selectVisible"))
                        action: !root.view.locked && root.view.visibleApps.length > 0 ? function() { root.view.selectVisibleApps() } : null
                    }
                    TextLinkButton {
                        label: (Tr.revision, Tr.tr("vpn_settings.perApp.clear"))
                        action: !root.view.locked && root.view.selectedCount > 0 ? function() { root.view.clearSelection() } : null
                    }
                }
            }
            AppText {
                width: parent.width
                text: root.view.mode === "blacklist" ? (Tr.revision, Tr.tr("vpn_settings.perApp.hint.blacklist"))
                                                     : (Tr.revision, Tr.tr("vpn_settings.perApp.hint.whitelist"))
                color: AppPalette.textSecondary
                size: 12
                wrapMode: Text.Wrap
            }
        }
    }
    EmptyState {
        visible: !root.view.loading && root.view.hasApps && root.view.visibleApps.length === 0
        width: parent.width
        height: 220
        icon: Icons.search
        title: (Tr.revision, Tr.tr("vpn_settings.perApp.empty.filtered.title"))
        message: (Tr.revision, Tr.tr("vpn_settings.perApp.empty.filtered.desc"))
    }
    Repeater {
        model: root.view.visibleApps
        Rectangle {
            width: root.column.width
            height: 56
            radius: 12
            color: AppPalette.surface
            Icon { id: appIcon; x: 14; anchors.verticalCenter: parent.verticalCenter; icon: Icons.apps; size: 24; color: AppPalette.textSecondary }
            Column {
                anchors.left: appIcon.right
                anchors.leftMargin: 12
                anchors.right: check.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    spacing: 6
                    AppText { text: modelData.label; color: AppPalette.textPrimary; size: 14; elide: Text.ElideRight }
                    Rectangle {
                        visible: modelData.system
                        width: sysText.implicitWidth + 8
                        height: sysText.implicitHeight + 2
                        radius: 4
                        color: AppPalette.surfaceMuted
                        AppText { id: sysText; anchors.centerIn: parent; text: "SYS"; color: AppPalette.textSecondary; size: 10; font.bold: true }
                    }
                }
                AppText { width: parent.width; text: modelData.id; color: AppPalette.textSecondary; size: 12; elide: Text.ElideRight }
            }
            Icon {
                id: check
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                icon: modelData.selected ? Icons.checkBox : Icons.checkBoxBlank
                size: 22
                color: modelData.selected ? AppPalette.primary : AppPalette.textSecondary
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.view.toggleApp(modelData.id) }
        }
    }
    PrimaryButton {
        visible: !root.view.loading && root.view.hasApps
        width: parent.width
        expand: true
        label: (Tr.revision, Tr.tr("vpn_settings.perApp.done"))
        action: function() { SettingsScreens.back() }
    }
}

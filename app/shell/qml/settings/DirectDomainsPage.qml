import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Settings

// "/settings/vpn/direct-domains": the domains that bypass the tunnel. The banner says whether
// the list applies (smart routing) or not (global); the field adds with the store's validation,
// each row deletes after a confirmation; the bar imports many and clears all.
SettingsPage {
    id: root
    property QtObject view: SettingsScreens.directDomains(root)
    readonly property var domains: view.domains
    title: (Tr.revision, Tr.tr("vpn_settings.direct.title"))
    actions: [
        IconCircleButton {
            objectName: "importButton"
            icon: Icons.playlistAdd
            tooltip: (Tr.revision, Tr.tr("vpn_settings.direct.import.title"))
            action: function() { root.view.openImport() }
        },
        IconCircleButton {
            objectName: "clearAllButton"
            icon: Icons.deleteSweep
            tooltip: (Tr.revision, Tr.tr("vpn_settings.direct.clear.title"))
            opacity: root.domains.length > 0 ? 1 : 0.4
            iconColor: AppPalette.textPrimary
            action: root.domains.length > 0 ? function() { root.view.confirmClearAll() } : null
        }
    ]

    DirectScopeBanner { width: parent.width }

    Item { width: 1; height: 4 }
    AppTextField {
        id: field
        objectName: "domainField"
        width: parent.width
        label: (Tr.revision, Tr.tr("vpn_settings.direct.field.label"))
        hint: (Tr.revision, Tr.tr("vpn_settings.direct.field.hint"))
        leadingIcon: Icons.globe
        errorText: root.view.error
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        function submit() {
            if (field.text.trim() === "") return
            root.view.addFromField(field.text, function(added) { if (added) field.text = "" })
        }
        onAccepted: submit()
        trailing: Component {
            Item {
                width: 40
                height: 40
                Icon { anchors.centerIn: parent; icon: Icons.addCircle; size: 24; color: AppPalette.primary }
                MouseArea {
                    objectName: "addButton"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: field.submit()
                }
            }
        }
    }

    Item { width: 1; height: 4 }
    EmptyState {
        objectName: "directEmpty"
        visible: root.domains.length === 0
        width: parent.width
        height: 260
        icon: Icons.playlistRemove
        title: (Tr.revision, Tr.tr("vpn_settings.direct.empty.title"))
        message: (Tr.revision, Tr.tr("vpn_settings.direct.empty.desc"))
    }
    Rectangle {
        visible: root.domains.length > 0
        width: parent.width
        height: list.height
        radius: 14
        color: AppPalette.surface
        Column {
            id: list
            width: parent.width
            Repeater {
                model: root.domains
                Item {
                    width: list.width
                    height: 52
                    Rectangle {
                        visible: index > 0
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
                    }
                    AppText {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: removeButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        color: AppPalette.textPrimary
                        size: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Item {
                        id: removeButton
                        objectName: "remove_" + modelData
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        Icon { anchors.centerIn: parent; icon: Icons.deleteOutline; size: 20; color: AppPalette.textSecondary }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.view.confirmRemove(modelData)
                        }
                    }
                }
            }
        }
    }
    AppText {
        visible: root.domains.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 4
        text: (Tr.revision, Tr.tr("vpn_settings.direct.count.limit", { count: String(root.domains.length), max: String(root.view.maxDomains) }))
        color: AppPalette.textSecondary
        size: 12
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell
import Vosk.Shell.Core

// The device-limit sheet: the account's devices, one to remove before signing in again.
Item {
    id: root
    required property var dialog
    property var sheet: null
    implicitHeight: column.implicitHeight + 8

    Connections {
        target: root.dialog
        function onCloseRequested(value) { if (root.sheet) root.sheet.close(value) }
    }
    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 10
        AppText {
            width: parent.width
            text: root.dialog.body
            color: AppPalette.textSecondary
            size: 14
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 4 }
        Repeater {
            model: root.dialog.devices
            delegate: DeviceTile {
                id: tile
                required property var modelData
                readonly property bool chosen: root.dialog.selectedId === modelData.id
                objectName: "device_" + modelData.id
                width: column.width
                device: modelData
                selected: chosen
                leading: Component {
                    Icon {
                        icon: tile.chosen ? Icons.radioChecked : Icons.radioUnchecked
                        size: 22
                        color: tile.chosen ? AppPalette.primary : AppPalette.textSecondary
                    }
                }
                tapAction: function() { root.dialog.selectedId = tile.modelData.id }
            }
        }
        Item { width: 1; height: 6 }
        PrimaryButton {
            objectName: "continueButton"
            width: parent.width
            expand: true
            danger: true
            label: (Tr.revision, Tr.tr("devices.kick.continueLogin"))
            action: root.dialog.canContinue ? function() { root.dialog.continueLogin() } : null
        }
    }
}

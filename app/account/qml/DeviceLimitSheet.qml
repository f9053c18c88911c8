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
            delegate: Rectangle {
                id: tile
                required property var modelData
                readonly property bool selected: root.dialog.selectedId === modelData.id
                objectName: "device_" + modelData.id
                width: column.width
                height: 64
                radius: 12
                color: selected ? AppPalette.alpha(AppPalette.primary, 0.08) : AppPalette.surfaceMuted
                border.width: selected ? 1.4 : 0
                border.color: AppPalette.primary
                Icon {
                    id: radio
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    icon: tile.selected ? Icons.radioChecked : Icons.radioUnchecked
                    size: 22
                    color: tile.selected ? AppPalette.primary : AppPalette.textSecondary
                }
                Icon {
                    id: deviceIcon
                    anchors.left: radio.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    icon: Icons.devices
                    size: 22
                    color: AppPalette.textSecondary
                }
                Column {
                    anchors.left: deviceIcon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        width: parent.width
                        spacing: 8
                        AppText {
                            width: Math.min(implicitWidth, parent.width - (currentTag.visible ? currentTag.width + 8 : 0))
                            text: tile.modelData.name
                            color: AppPalette.textPrimary
                            size: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            id: currentTag
                            visible: tile.modelData.current
                            width: tagText.implicitWidth + 12
                            height: tagText.implicitHeight + 4
                            radius: 6
                            color: AppPalette.alpha(AppPalette.primary, 0.12)
                            anchors.verticalCenter: parent.verticalCenter
                            AppText {
                                id: tagText
                                anchors.centerIn: parent
                                text: (Tr.revision, Tr.tr("devices.current.tag"))
                                color: AppPalette.primary
                                size: 11
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                    AppText {
                        visible: text !== ""
                        width: parent.width
                        text: tile.modelData.detail
                        color: AppPalette.textSecondary
                        size: 12
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.dialog.selectedId = tile.modelData.id
                }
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

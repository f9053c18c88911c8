import QtQuick
import Vosk
import Vosk.Shell

// The choice sheet of a settings row: one row per choice with its label, its description and a
// check on the current one; a disabled choice is faded, inert, and says it is not available.
// Picking a row closes the sheet with its value.
Item {
    id: root
    property var rows: []
    property string value: ""
    property QtObject sheet: null
    implicitHeight: column.implicitHeight + 12

    Column {
        id: column
        x: 12
        width: parent.width - 24
        Repeater {
            model: root.rows
            Item {
                objectName: "choice_" + modelData.value
                width: column.width
                height: Math.max(52, texts.implicitHeight + 24)
                opacity: modelData.disabled ? 0.45 : 1
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: AppPalette.textPrimary
                    opacity: mouse.pressed ? 0.05 : 0
                }
                Column {
                    id: texts
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    AppText {
                        width: parent.width
                        text: (Tr.revision, Tr.tr(modelData.label))
                        color: AppPalette.textPrimary
                        size: 15
                        font.weight: modelData.value === root.value ? Font.DemiBold : Font.Normal
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        visible: modelData.description !== ""
                        width: parent.width
                        text: modelData.description !== "" ? (Tr.revision, Tr.tr(modelData.description)) : ""
                        color: AppPalette.textSecondary
                        size: 12
                        lineHeight: 1.3
                        wrapMode: Text.Wrap
                    }
                }
                Item {
                    id: trailing
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: modelData.disabled ? unavailable.implicitWidth : 22
                    height: 22
                    AppText {
                        id: unavailable
                        visible: modelData.disabled
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        text: (Tr.revision, Tr.tr("vpn_settings.ipStack.unavailable"))
                        color: AppPalette.textSecondary
                        size: 12
                    }
                    Icon {
                        visible: !modelData.disabled && modelData.value === root.value
                        anchors.centerIn: parent
                        icon: Icons.check
                        size: 22
                        color: AppPalette.primary
                    }
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    enabled: !modelData.disabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.sheet) root.sheet.close(modelData.value)
                }
            }
        }
    }
}

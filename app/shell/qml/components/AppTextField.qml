import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The shared text field: filled with surfaceMuted, the label as placeholder until focused,
// then floating above the text; an accent outline while focused, a danger one with an error.
Item {
    id: root
    property alias text: field.text
    property string label: ""
    property string hint: ""
    property string leadingIcon: ""
    property bool obscured: false
    property int maxLength: 32767
    property string errorText: ""
    property color accent: AppPalette.primary
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property Component trailing: null
    readonly property bool focused: field.activeFocus
    signal accepted()

    implicitWidth: 280
    implicitHeight: box.height + (errorLabel.visible ? errorLabel.implicitHeight + 4 : 0)

    Rectangle {
        id: box
        width: parent.width
        height: 56
        radius: 12
        color: AppPalette.surfaceMuted
        border.width: root.errorText !== "" ? (root.focused ? 1.4 : 1) : (root.focused ? 1.4 : 0)
        border.color: root.errorText !== "" ? AppPalette.danger : root.accent

        Icon {
            id: lead
            visible: root.leadingIcon !== ""
            icon: root.leadingIcon
            size: 20
            color: AppPalette.textSecondary
            x: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: floating
            visible: root.focused && root.label !== ""
            text: root.label
            x: field.x
            y: 6
            color: root.accent
            font.pixelSize: 12
            lineHeight: 1.3
        }
        TextField {
            id: field
            x: lead.visible ? lead.x + lead.width + 12 : 16
            width: box.width - x - 16 - (trailingLoader.item ? trailingLoader.width + 8 : 0)
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: floating.visible ? 7 : 0
            background: null
            padding: 0
            color: AppPalette.textPrimary
            selectionColor: AppPalette.alpha(root.accent, 0.3)
            font.pixelSize: 14
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            maximumLength: root.maxLength
            cursorDelegate: Rectangle { width: 2; color: root.accent; visible: field.cursorVisible }
            placeholderText: root.focused ? (root.hint !== "" ? root.hint : root.label) : root.label
            placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, root.focused ? 0.35 : 0.5)
            onAccepted: root.accepted()
        }
        Loader {
            id: trailingLoader
            sourceComponent: root.trailing
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        id: errorLabel
        visible: root.errorText !== ""
        anchors.top: box.bottom
        anchors.topMargin: 4
        x: 16
        width: parent.width - 32
        text: root.errorText
        color: AppPalette.danger
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}

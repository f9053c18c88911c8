import QtQuick
import Vosk 1.0
import Vosk.Shell
import Vosk.Shell.Core

// The body of the quick-registration dialog: the warning, the generated e-mail and password
// with copy buttons, and "copy all". The dialog's own button ("saved") closes it.
Column {
    id: root
    required property var dialog
    width: parent ? parent.width : 320
    spacing: 12

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        icon: Icons.shield
        size: 40
        color: AppPalette.primary
    }
    Rectangle {
        width: parent.width
        height: Math.ceil(warningText.implicitHeight) + 20  // whole pixels: the rows below keep crisp borders
        radius: 10
        color: AppPalette.alpha(AppPalette.warning, 0.12)
        Icon { id: warnIcon; x: 10; y: 10; icon: Icons.warningAmber; size: 18; color: AppPalette.warning }
        AppText {
            id: warningText
            anchors.left: warnIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 10
            text: (Tr.revision, Tr.tr("auth.quickRegister.warning"))
            color: AppPalette.textPrimary
            size: 13
            lineHeight: 1.35
            wrapMode: Text.Wrap
        }
    }
    CredentialRow {
        objectName: "emailRow"
        label: (Tr.revision, Tr.tr("auth.email"))
        value: root.dialog.email
        onCopy: root.dialog.copyEmail()
    }
    CredentialRow {
        objectName: "passwordRow"
        label: (Tr.revision, Tr.tr("auth.password"))
        value: root.dialog.password
        mono: true
        onCopy: root.dialog.copyPassword()
    }
    SecondaryButton {
        objectName: "copyAll"
        width: parent.width
        expand: true
        icon: Icons.contentCopy
        label: (Tr.revision, Tr.tr("auth.quickRegister.copyAll"))
        action: function() { root.dialog.copyAll() }
    }

    component CredentialRow: Column {
        id: row
        property string label
        property string value
        property bool mono: false
        signal copy()
        width: root.width
        spacing: 4
        AppText { text: row.label; color: AppPalette.textSecondary; size: 12 }
        Rectangle {
            width: parent.width
            height: Math.max(40, valueText.implicitHeight + 16)
            radius: 8
            color: AppPalette.surfaceMuted
            border.width: 1
            border.color: AppPalette.alpha(AppPalette.textSecondary, 0.2)
            TextEdit {
                id: valueText
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: copyButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: AppPalette.textPrimary
                font.pixelSize: Math.round(14 * Typography.scale)
                font.family: row.mono ? "monospace" : Qt.application.font.family
            }
            Item {
                id: copyButton
                width: 36
                height: 36
                anchors.right: parent.right
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                Icon { anchors.centerIn: parent; icon: Icons.contentCopy; size: 18; color: AppPalette.primary }
                MouseArea { id: copyMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: row.copy() }
                AppToolTip { text: (Tr.revision, Tr.tr("auth.quickRegister.copy")); visible: copyMouse.containsMouse }
            }
        }
    }
}

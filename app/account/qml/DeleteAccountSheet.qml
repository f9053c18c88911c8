import QtQuick
import Vosk
import Vosk.Shell
import "AccountIcons.js" as AI

// The account deletion: a warning, the password (sent exactly as typed) and the destructive
// button. Closes when the account is gone; the sign-out follows 600 ms later.
Column {
    id: root
    property var sheet
    property QtObject controller
    property string error: ""
    property bool busy: false
    spacing: 16
    bottomPadding: 8
    leftPadding: 20
    rightPadding: 20

    Rectangle {
        width: root.width - 40
        height: warnColumn.implicitHeight + 24
        radius: 12
        color: AppPalette.alpha(AppPalette.danger, 0.08)
        border.color: AppPalette.alpha(AppPalette.danger, 0.45)
        Icon { id: warnIcon; x: 12; y: 12; icon: AI.warning; size: 20; color: AppPalette.danger }
        Column {
            id: warnColumn
            anchors.left: warnIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            spacing: 4
            AppText { width: parent.width; text: (Tr.revision, Tr.tr("profile.delete_account.warning.title")); color: AppPalette.danger; size: 14; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
            AppText { width: parent.width; text: (Tr.revision, Tr.tr("profile.delete_account.warning.body")); color: AppPalette.textSecondary; size: 13; wrapMode: Text.Wrap }
        }
    }
    PasswordField {
        id: password
        width: root.width - 40
        label: (Tr.revision, Tr.tr("profile.delete_account.password.label"))
        hint: (Tr.revision, Tr.tr("profile.delete_account.password.hint"))
        errorText: root.error
        onAccepted: password.editor.focus = false
    }
    PrimaryButton {
        width: root.width - 40
        expand: true
        danger: true
        icon: AI.deleteIcon
        busy: root.busy
        label: (Tr.revision, Tr.tr("profile.delete_account.submit"))
        action: root.busy ? null : function() {
            password.editor.focus = false
            if (password.text === "") { root.error = Tr.tr("profile.delete_account.password.required"); return }
            root.error = ""
            root.busy = true
            root.controller.deleteAccount(password.text, function(error, deleted) {
                if (deleted) { if (root.sheet) root.sheet.close(true); return }
                root.busy = false
                root.error = error
            })
        }
    }
}

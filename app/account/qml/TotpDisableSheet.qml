import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// Switching the second factor off, by a code (default) or by the account password (sent as
// typed). Closes with true once it is off.
Column {
    id: root
    property var sheet
    property QtObject controller
    property bool passwordMode: false
    property string error: ""
    property bool busy: false
    spacing: 16
    bottomPadding: 8
    leftPadding: 20
    rightPadding: 20

    function submit() {
        var typed = field.text
        var problem = root.controller.disableInputError(root.passwordMode, typed)
        if (problem !== "") { root.error = problem; return }
        root.error = ""
        root.busy = true
        root.controller.disable(root.passwordMode ? typed : "", root.passwordMode ? "" : typed.trim(), function(off) {
            if (off) { if (root.sheet) root.sheet.close(true); return }
            root.busy = false
        })
    }
    function switchMode() {
        root.passwordMode = !root.passwordMode
        field.text = ""
        root.error = ""
    }

    AppText { width: root.width - 40; text: (Tr.revision, Tr.tr("totp.disable.body")); color: AppPalette.textSecondary; size: 13; wrapMode: Text.Wrap }
    PasswordField {
        id: field
        width: root.width - 40
        revealed: !root.passwordMode || revealedPassword
        property bool revealedPassword: false
        trailing: root.passwordMode ? eye : null
        label: (Tr.revision, Tr.tr(root.passwordMode ? "totp.disable.passwordLabel" : "totp.setup.codeLabel"))
        hint: root.passwordMode ? "" : "000000"
        maxLength: root.passwordMode ? 32767 : 6
        inputMethodHints: root.passwordMode ? Qt.ImhHiddenText : Qt.ImhDigitsOnly
        validator: root.passwordMode ? null : digits
        errorText: root.error
        onAccepted: root.submit()
        RegularExpressionValidator { id: digits; regularExpression: /[0-9]{0,6}/ }
        Component {
            id: eye
            IconCircleButton {
                icon: field.revealedPassword ? AI.visibilityOff : AI.visibility
                iconColor: AppPalette.textSecondary
                action: function() { field.revealedPassword = !field.revealedPassword }
            }
        }
    }
    PrimaryButton {
        width: root.width - 40
        expand: true
        danger: true
        busy: root.busy
        label: (Tr.revision, Tr.tr("totp.disable.confirm"))
        action: root.busy ? null : function() { root.submit() }
    }
    TextLinkButton {
        anchors.horizontalCenter: parent.horizontalCenter
        label: (Tr.revision, Tr.tr(root.passwordMode ? "totp.disable.byCode" : "totp.disable.byPassword"))
        action: function() { root.switchMode() }
    }
}

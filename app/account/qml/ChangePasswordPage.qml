import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account

// "/profile/password": current, new and repeated password; a success signs out.
AccountPage {
    id: root
    property QtObject controller: AccountScreens.passwordChange(root)
    title: (Tr.revision, Tr.tr("password.title"))

    function submit() {
        current.editor.focus = false; next.editor.focus = false; confirm.editor.focus = false
        root.controller.submit(current.text, next.text, confirm.text)
    }

    InfoTip { width: parent.width; text: (Tr.revision, Tr.tr("password.tip")) }
    PasswordField {
        id: current
        width: parent.width
        label: (Tr.revision, Tr.tr("password.old.label"))
        hint: (Tr.revision, Tr.tr("password.old.hint"))
        errorText: root.controller.currentError
    }
    PasswordField {
        id: next
        width: parent.width
        label: (Tr.revision, Tr.tr("password.new.label"))
        hint: (Tr.revision, Tr.tr("password.new.hint"))
        errorText: root.controller.newError
    }
    PasswordField {
        id: confirm
        width: parent.width
        label: (Tr.revision, Tr.tr("password.confirm.label"))
        hint: (Tr.revision, Tr.tr("password.confirm.hint"))
        errorText: root.controller.confirmError
        onAccepted: root.submit()
    }
    PrimaryButton {
        width: parent.width
        expand: true
        busy: root.controller.busy
        label: (Tr.revision, Tr.tr("password.submit"))
        action: root.controller.busy ? null : function() { root.submit() }
    }
}

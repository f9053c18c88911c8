import QtQuick
import Vosk 1.0
import Vosk.Shell
import Vosk.Shell.Core

// The second-factor sheet of the sign-in: the code of the authenticator app, six digits.
Item {
    id: root
    required property var prompt
    property var sheet: null
    implicitHeight: column.implicitHeight + 8

    Connections {
        target: root.prompt
        function onCloseRequested(value) { if (root.sheet) root.sheet.close(value) }
    }
    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 16
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("login.totp.body"))
            color: AppPalette.textSecondary
            size: 14
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        AppTextField {
            id: codeField
            objectName: "totpCode"
            width: parent.width
            label: (Tr.revision, Tr.tr("login.totp.field"))
            hint: "000000"
            maxLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
            errorText: root.prompt.error
            readonly property string source: root.prompt.code
            Component.onCompleted: { text = source; forceActiveFocus() }
            onSourceChanged: if (text !== source) text = source
            onTextChanged: if (root.prompt.code !== text) root.prompt.code = text
            onAccepted: root.prompt.submit()
        }
        PrimaryButton {
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("login.totp.submit"))
            busy: root.prompt.busy
            action: function() { root.prompt.submit() }
        }
    }
}

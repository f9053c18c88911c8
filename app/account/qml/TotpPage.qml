import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// "/profile/totp": intro → set-up (QR code, secret, code) → enabled (switch-off sheet).
AccountPage {
    id: root
    property QtObject controller: AccountScreens.totp(root)
    property QtObject profile: AccountScreens.profile(root)
    readonly property string view: root.controller.settingUp ? "setup" : (root.profile.totpEnabled ? "enabled" : "intro")
    title: (Tr.revision, Tr.tr("totp.title"))

    // Intro.
    Column {
        visible: root.view === "intro"
        width: parent.width
        spacing: 16
        InfoTip { width: parent.width; text: (Tr.revision, Tr.tr("totp.intro")) }
        PrimaryButton {
            width: parent.width
            expand: true
            busy: root.controller.busy
            label: (Tr.revision, Tr.tr("totp.enable"))
            action: root.controller.busy ? null : function() { root.controller.setup() }
        }
    }

    // Set-up.
    Column {
        visible: root.view === "setup"
        width: parent.width
        spacing: 16
        InfoTip { width: parent.width; text: (Tr.revision, Tr.tr("totp.setup.scanTip")) }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 224
            height: 224
            radius: 12
            color: "white"
            TotpQrCode {
                anchors.centerIn: parent
                width: 200
                height: 200
                text: root.controller.otpauthUrl
            }
        }
        AppText { text: (Tr.revision, Tr.tr("totp.setup.secret")); color: AppPalette.textSecondary; size: 13 }
        Rectangle {
            width: parent.width
            height: 48
            radius: 10
            color: AppPalette.surfaceMuted
            TextEdit {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: copyButton.left
                anchors.verticalCenter: parent.verticalCenter
                readOnly: true
                selectByMouse: true
                text: root.controller.secret
                color: AppPalette.textPrimary
                font.family: "monospace"
                font.pixelSize: Math.round(14 * Typography.scale)
                wrapMode: TextEdit.WrapAnywhere
            }
            IconCircleButton {
                id: copyButton
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                icon: AI.copy
                action: function() { root.controller.copySecret() }
            }
        }
        AppTextField {
            id: codeField
            width: parent.width
            label: (Tr.revision, Tr.tr("totp.setup.codeLabel"))
            hint: "000000"
            maxLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
            errorText: root.controller.error
            text: root.controller.code
            onTextChanged: root.controller.code = text
            onAccepted: root.controller.confirm()
        }
        PrimaryButton {
            width: parent.width
            expand: true
            busy: root.controller.busy
            label: (Tr.revision, Tr.tr("totp.setup.confirm"))
            action: root.controller.busy ? null : function() { root.controller.confirm() }
        }
        TextLinkButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: (Tr.revision, Tr.tr("common.cancel"))
            action: function() { root.controller.cancelSetup() }
        }
    }

    // Enabled.
    Column {
        visible: root.view === "enabled"
        width: parent.width
        spacing: 16
        Rectangle {
            width: parent.width
            height: enabledColumn.implicitHeight + 28
            radius: 14
            color: AppPalette.surface
            border.color: AppPalette.alpha(AppPalette.primary, 0.4)
            Icon { id: shieldIcon; x: 14; y: 14; icon: AI.verifiedUser; size: 26; color: AppPalette.primary }
            Column {
                id: enabledColumn
                anchors.left: shieldIcon.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 14
                spacing: 4
                AppText { width: parent.width; text: (Tr.revision, Tr.tr("totp.status.on")); color: AppPalette.textPrimary; size: 16; font.weight: Font.DemiBold }
                AppText { width: parent.width; text: (Tr.revision, Tr.tr("totp.enabledTip")); color: AppPalette.textSecondary; size: 13; wrapMode: Text.Wrap }
            }
        }
        PrimaryButton {
            width: parent.width
            expand: true
            danger: true
            label: (Tr.revision, Tr.tr("totp.disable"))
            action: function() {
                AppDialogs.sheet("qrc:/account/qml/TotpDisableSheet.qml", Tr.tr("totp.disable.title"), { controller: root.controller }, false)
            }
        }
    }
}

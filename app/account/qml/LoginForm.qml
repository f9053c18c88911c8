import QtQuick
import QtQuick.Controls.Basic
import Vosk 1.0
import Vosk.Shell
import Vosk.Shell.Core

// The sign-in form of "/login": sign in, register, quick registration and the password reset, one form
// per mode, bound to a LoginController (modes 0 login, 1 register, 2 quickRegister, 3 forget).
Rectangle {
    id: page
    required property var controller
    readonly property int mode: controller.mode
    readonly property bool busy: controller.busy
    readonly property bool isChinese: Tr.locale === "zh_CN" || Tr.locale === "zh_TW"
    // The direction of the form swap: forward unless going back to sign-in.
    property int shownMode: -1
    property bool forward: true

    color: AppPalette.background
    focus: true

    onModeChanged: {
        if (shownMode !== mode) forward = mode !== 0
        shownMode = mode
        swap.restart()
    }
    Component.onCompleted: shownMode = mode

    function hadFocus() {
        var item = page.Window.activeFocusItem
        var focused = item !== null && item !== undefined && item !== page
        page.forceActiveFocus()
        return focused
    }
    function switchTo(m) { if (!page.busy) page.controller.switchMode(m, hadFocus()) }
    function submit() { page.forceActiveFocus(); page.controller.submit() }

    Keys.onBackPressed: function(event) { event.accepted = page.mode !== 0 || page.busy; if (page.mode !== 0) switchTo(0) }
    Keys.onEscapePressed: if (page.mode !== 0) switchTo(0)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: column
            objectName: "form"
            width: Math.min(520, scroller.width - 48)
            x: Math.round((scroller.width - width) / 2)
            y: Math.max(32, Math.round((scroller.contentHeight - implicitHeight) / 2))
            spacing: 0
            opacity: 1
            transform: Translate { id: slide; x: 0 }

            SequentialAnimation {
                id: swap
                ParallelAnimation {
                    NumberAnimation { target: column; property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
                    NumberAnimation { target: slide; property: "x"; from: 0; to: page.forward ? -24 : 24; duration: 120; easing.type: Easing.InCubic }
                }
                ParallelAnimation {
                    NumberAnimation { target: column; property: "opacity"; from: 0; to: 1; duration: 240; easing.type: Easing.OutCubic }
                    NumberAnimation { target: slide; property: "x"; from: page.forward ? 24 : -24; to: 0; duration: 240; easing.type: Easing.OutCubic }
                }
            }

            // ---- header --------------------------------------------------------------------
            Column {
                visible: page.mode === 0
                width: parent.width
                spacing: 12
                AppLogo { anchors.horizontalCenter: parent.horizontalCenter; size: 64 }
                AppText {
                    objectName: "wordmark"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: (Tr.revision, Tr.tr("brand.wordmark"))
                    color: AppPalette.textPrimary
                    size: 26
                    font.weight: Font.Bold
                    font.letterSpacing: page.isChinese ? 2.0 : -0.3
                }
                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: (Tr.revision, Tr.tr("auth.login.welcome"))
                    color: AppPalette.textSecondary
                    size: 14
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 16 }
            }
            Column {
                visible: page.mode !== 0
                width: parent.width
                spacing: 6
                Row {
                    spacing: 4
                    Item {
                        objectName: "backButton"
                        width: 40
                        height: 40
                        opacity: page.busy ? 0.4 : 1
                        Icon { anchors.centerIn: parent; icon: Icons.arrowBack; size: 22; color: AppPalette.textPrimary }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.switchTo(0) }
                    }
                    AppText {
                        objectName: "title"
                        anchors.verticalCenter: parent.verticalCenter
                        text: (Tr.revision, Tr.tr(["auth.login.title", "auth.register.title", "auth.quickRegister.title", "auth.reset.title"][page.mode]))
                        color: AppPalette.textPrimary
                        size: 22
                        font.weight: Font.Bold
                    }
                }
                AppText {
                    visible: page.mode === 2
                    width: parent.width
                    leftPadding: 44
                    text: (Tr.revision, Tr.tr("auth.quickRegister.subtitle"))
                    color: AppPalette.textSecondary
                    size: 14
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 18 }
            }

            // ---- fields --------------------------------------------------------------------
            Column {
                width: parent.width
                spacing: 14

                BoundField {
                    id: emailField
                    objectName: "emailField"
                    visible: page.mode !== 2
                    width: parent.width
                    label: (Tr.revision, Tr.tr("auth.email"))
                    hint: "name@example.com"
                    leadingIcon: Icons.mail
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    prop: "email"
                    errorText: page.controller.emailError
                }
                TextLinkButton {
                    visible: page.mode === 1 && page.controller.anonymousRegister
                    anchors.right: parent.right
                    label: (Tr.revision, Tr.tr("auth.register.quickHint"))
                    action: page.busy ? null : function() { page.switchTo(2) }
                }
                Row {
                    objectName: "codeRow"
                    visible: page.mode === 3
                    width: parent.width
                    spacing: 10
                    CodeField { id: codeForget; width: parent.width - sendForget.width - 10 }
                    SendCodeButton { id: sendForget; field: codeForget }
                }
                BoundField {
                    objectName: "passwordField"
                    visible: page.mode !== 2
                    width: parent.width
                    label: (Tr.revision, Tr.tr("auth.password"))
                    hint: "••••••••"
                    leadingIcon: Icons.lock
                    obscured: !page.controller.passwordVisible
                    prop: "password"
                    errorText: page.controller.passwordError
                    onAccepted: if (page.mode === 0) page.submit()
                    trailing: Component {
                        Item {
                            width: 32
                            height: 32
                            opacity: page.controller.canRevealPassword ? 1 : 0.35
                            Icon {
                                anchors.centerIn: parent
                                icon: page.controller.passwordVisible ? Icons.visibilityOff : Icons.visibility
                                size: 20
                                color: AppPalette.textSecondary
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: page.controller.canRevealPassword ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: page.controller.togglePasswordVisible()
                            }
                        }
                    }
                }
                BoundField {
                    objectName: "confirmField"
                    visible: page.mode === 1 || page.mode === 3
                    width: parent.width
                    label: (Tr.revision, Tr.tr("auth.confirmPassword"))
                    hint: "••••••••"
                    leadingIcon: Icons.lock
                    obscured: !page.controller.passwordVisible
                    prop: "confirmPassword"
                    errorText: page.controller.confirmError
                }
                BoundField {
                    objectName: "inviteField"
                    visible: (page.mode === 1 || page.mode === 2) && !page.controller.builtInInviteUsable
                    width: parent.width
                    label: (Tr.revision, Tr.tr(page.mode === 1 && page.controller.inviteForce ? "auth.inviteCode.required" : "auth.inviteCode"))
                    hint: "ABCD1234"
                    leadingIcon: Icons.ticket
                    prop: "inviteCode"
                    errorText: page.mode === 2 ? "" : page.controller.inviteError
                }
                Row {
                    visible: page.mode === 1 && page.controller.emailVerify
                    width: parent.width
                    spacing: 10
                    CodeField { id: codeRegister; width: parent.width - sendRegister.width - 10 }
                    SendCodeButton { id: sendRegister; field: codeRegister }
                }
                TextLinkButton {
                    objectName: "forgetLink"
                    visible: page.mode === 0
                    anchors.right: parent.right
                    label: (Tr.revision, Tr.tr("auth.forget"))
                    action: page.busy ? null : function() { page.switchTo(3) }
                }
            }

            Item { width: 1; height: 22 }
            PrimaryButton {
                objectName: "submitButton"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr(["auth.login.submit", "auth.register.submit", "auth.quickRegister.submit", "auth.reset.submit"][page.mode]))
                busy: page.busy
                action: function() { page.submit() }
            }
            Item { width: 1; height: 10 }
            TextLinkButton {
                objectName: "switchLink"
                anchors.horizontalCenter: parent.horizontalCenter
                label: (Tr.revision, Tr.tr(page.mode === 0 ? "auth.switchToRegister" : "auth.switchToLogin"))
                action: page.busy ? null : function() {
                    if (page.mode === 0) page.controller.chooseRegistration(page.hadFocus())
                    else page.switchTo(0)
                }
            }
        }
    }

    component CodeField: BoundField {
        label: (Tr.revision, Tr.tr("auth.emailCode"))
        hint: (Tr.revision, Tr.tr("auth.emailCodeHint"))
        leadingIcon: Icons.pin
        inputMethodHints: Qt.ImhDigitsOnly
        prop: "emailCode"
        errorText: page.controller.codeError
    }
    // A field kept in step with one text property of the controller, both ways. Every field of the
    // form carries a leading icon, so their texts start at one x under the e-mail's.
    component BoundField: AppTextField {
        required property string prop
        readonly property string source: page.controller[prop]
        Component.onCompleted: text = source
        onSourceChanged: if (text !== source) text = source
        onTextChanged: if (page.controller[prop] !== text) page.controller[prop] = text
    }
    // Centred on the code field's box, whether or not the field shows an error line below it.
    component SendCodeButton: SecondaryButton {
        required property Item field
        anchors.top: parent.top
        anchors.topMargin: Math.round((field.boxHeight - height) / 2)
        label: page.controller.resendCountdown > 0 ? page.controller.resendCountdown + "s" : (Tr.revision, Tr.tr("auth.sendCode"))
        busy: page.controller.sendingCode
        action: page.controller.resendCountdown > 0 || page.controller.sendingCode ? null : function() { page.controller.sendEmailCode() }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// Moving commission into the account balance.
Column {
    id: root
    property var sheet
    property QtObject controller
    property QtObject form: ReferralScreens.transferForm(root, controller)
    onSheetChanged: form.setSheet(sheet)
    spacing: 16
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    readonly property real inner: width - 40

    Connections {
        target: root.form
        function onDone() { if (root.sheet) root.sheet.close() }
        function onAmountTextChanged() { if (amount.text !== root.form.amountText) amount.text = root.form.amountText }
    }

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("invite.transfer.subtitle"))
        size: 13
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
    }
    Rectangle {
        width: root.inner
        height: 72
        radius: 14
        color: AppPalette.surfaceMuted
        Column {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppText { text: (Tr.revision, Tr.tr("invite.transfer.available")); size: 12; color: AppPalette.textSecondary }
            AmountText { text: ReferralScreens.money(root.form.available); pixelSize: 22; weight: Font.Bold }
        }
    }
    AppTextField {
        id: amount
        width: root.inner
        label: (Tr.revision, Tr.tr("invite.transfer.amount"))
        hint: (Tr.revision, Tr.tr("invite.transfer.amount.hint"))
        leadingIcon: RI.wallet
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        errorText: root.form.error
        onTextChanged: root.form.amountText = text
        trailing: Component {
            TextLinkButton {
                label: (Tr.revision, Tr.tr("invite.transfer.max"))
                action: function() { root.form.fillMax() }
            }
        }
    }
    PrimaryButton {
        width: root.inner
        expand: true
        busy: root.form.busy
        label: (Tr.revision, Tr.tr("invite.transfer.confirm"))
        action: function() { amount.editor.focus = false; root.form.submit() }
    }
}

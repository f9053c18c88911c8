import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// Paying commission out: the balance and minimum, the payout method, the amount and account;
// submitting files a ticket that support pays by hand. Below the minimum nothing can be used.
Column {
    id: root
    property var sheet
    property var available: 0
    property QtObject controller: null
    property QtObject form: ReferralScreens.withdrawForm(root, available, controller)
    onSheetChanged: form.setSheet(sheet)
    readonly property bool locked: form.belowMinimum
    spacing: 16
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    readonly property real inner: width - 40

    Connections {
        target: root.form
        function onDone() { if (root.sheet) root.sheet.close(true) }
        function onAmountTextChanged() { if (amount.text !== root.form.amountText) amount.text = root.form.amountText }
    }

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("withdraw.subtitle"))
        size: 13
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
    }
    Rectangle {
        width: root.inner
        height: balanceColumn.implicitHeight + 28
        radius: 14
        color: AppPalette.surfaceMuted
        Column {
            id: balanceColumn
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppText { text: (Tr.revision, Tr.tr("withdraw.available")); size: 12; color: AppPalette.textSecondary }
            AmountText {
                text: ReferralScreens.money(root.form.balance)
                pixelSize: 22
                weight: Font.Bold
                color: root.locked ? AppPalette.danger : AppPalette.textPrimary
            }
            AppText {
                text: (Tr.revision, Tr.tr("withdraw.limit", { limit: ReferralScreens.money(root.form.minimum) }))
                size: 12
                color: root.locked ? AppPalette.danger : AppPalette.textSecondary
            }
        }
    }
    AppText { text: (Tr.revision, Tr.tr("withdraw.method.label")); size: 13; font.weight: Font.DemiBold; color: AppPalette.textPrimary }
    Flow {
        width: root.inner
        spacing: 8
        opacity: root.locked ? 0.5 : 1
        Repeater {
            model: root.form.methods
            Rectangle {
                readonly property bool marked: modelData.value === root.form.selectedMethod
                height: 36
                width: chipRow.implicitWidth + 24
                radius: 18
                color: marked ? AppPalette.alpha(AppPalette.primary, 0.12) : AppPalette.surfaceMuted
                border.width: marked ? 1.2 : 1
                border.color: marked ? AppPalette.primary : AppPalette.primarySoft
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        icon: parent.parent.marked ? RI.checkCircle : RI.circle
                        size: 16
                        color: parent.parent.marked ? AppPalette.primary : AppPalette.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    AppText {
                        text: modelData.label
                        size: 13
                        font.weight: parent.parent.marked ? Font.Bold : Font.DemiBold
                        color: parent.parent.marked ? AppPalette.primary : AppPalette.textPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.locked
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.form.selectMethod(modelData.value)
                }
            }
        }
    }
    AppTextField {
        id: amount
        width: root.inner
        enabled: !root.locked
        opacity: root.locked ? 0.5 : 1
        label: (Tr.revision, Tr.tr("withdraw.amount.label"))
        hint: (Tr.revision, Tr.tr("withdraw.amount.hint"))
        leadingIcon: RI.wallet
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        errorText: root.form.amountError
        onTextChanged: if (text !== root.form.amountText) root.form.amountText = text
        trailing: Component {
            TextLinkButton {
                label: (Tr.revision, Tr.tr("withdraw.amount.max"))
                muted: root.locked
                action: root.locked ? null : function() { root.form.fillMax() }
            }
        }
    }
    AppTextField {
        id: account
        width: root.inner
        enabled: !root.locked
        opacity: root.locked ? 0.5 : 1
        label: (Tr.revision, Tr.tr("withdraw.account.label"))
        hint: (Tr.revision, Tr.tr("withdraw.account.hint"))
        leadingIcon: RI.person
        errorText: root.form.accountError
        onTextChanged: root.form.accountText = text
    }
    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("withdraw.hint"))
        size: 12
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
    }
    PrimaryButton {
        width: root.inner
        expand: true
        busy: root.form.submitting
        label: (Tr.revision, Tr.tr("withdraw.submit"))
        action: root.locked || root.form.submitting ? null : function() {
            amount.editor.focus = false
            account.editor.focus = false
            root.form.submit()
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// Redeeming a gift card: the code field and the redeem button (busy while the request runs).
Column {
    id: root
    property var sheet: null
    property GiftcardSheetModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    spacing: 14
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 12
    readonly property real inner: width - 40

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("plans.redeem.subtitle"))
        color: AppPalette.textSecondary
        size: 13
        wrapMode: Text.Wrap
    }
    AppTextField {
        id: field
        objectName: "giftcardField"
        width: root.inner
        label: (Tr.revision, Tr.tr("plans.redeem.label"))
        hint: (Tr.revision, Tr.tr("plans.redeem.hint"))
        leadingIcon: "\ue638"
        text: root.model ? root.model.code : ""
        errorText: (Tr.revision, root.model && root.model.errorKey !== "" ? Tr.tr(root.model.errorKey) : "")
        onTextChanged: if (root.model && root.model.code !== text) root.model.code = text
        onAccepted: if (root.model) root.model.redeem()
    }
    SheetActionButton {
        objectName: "redeemSubmit"
        width: root.inner
        label: (Tr.revision, Tr.tr("plans.redeem.submit"))
        tone: AppPalette.primary
        filled: true
        busy: root.model !== null && root.model.busy
        action: root.model && !root.model.busy ? function() { field.editor.focus = false; root.model.redeem() } : null
    }
}

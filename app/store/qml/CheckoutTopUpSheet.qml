import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The checkout's top-up in the store channel: what the order still lacks and the store's
// products, those that cover it marked. The sheet closes itself once the balance covers the order.
Column {
    id: root
    property var sheet: null
    property StoreTopUpSheetModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    readonly property bool empty: !root.model || root.model.products.length === 0
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 16
    spacing: 16
    readonly property real inner: width - 40

    AppText {
        visible: root.empty
        width: root.inner
        topPadding: 24
        bottomPadding: 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: (Tr.revision, Tr.tr("orderCheckout.balance.noProducts"))
        color: AppPalette.textSecondary
        size: 14
    }
    Rectangle {
        visible: !root.empty
        width: root.inner
        implicitHeight: rows.implicitHeight + 28
        radius: 12
        color: AppPalette.alpha(AppPalette.textSecondary, 0.06)
        Column {
            id: rows
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            BalanceAmountRow {
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.remaining"))
                amount: root.model ? root.model.total : 0
            }
            BalanceAmountRow {
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.charged"))
                amount: root.model ? root.model.balance : 0
                amountColor: AppPalette.primary
            }
            Rectangle { width: parent.width; height: 1; color: AppPalette.alpha(AppPalette.textSecondary, 0.12) }
            BalanceAmountRow {
                objectName: "shortfallRow"
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.shortfall"))
                amount: root.model ? root.model.shortfall : 0
                amountColor: AppPalette.primary
                emphasis: true
            }
        }
    }
    StoreProductGrid {
        visible: !root.empty
        width: root.inner
        model: root.model
    }
}

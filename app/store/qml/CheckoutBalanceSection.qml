import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store
import "StoreIcons.js" as SI

// The store channel's way to pay: from the balance. The order's total against the balance and,
// when the balance falls short, by how much and the way to top it up.
Column {
    id: root
    property CheckoutScreen screen: null
    readonly property var view: root.screen ? root.screen.balanceView : ({})
    readonly property bool sufficient: !!root.view.sufficient
    readonly property color tone: root.sufficient ? AppPalette.success : AppPalette.primary
    spacing: 8
    Row {
        spacing: 8
        leftPadding: 2
        Icon { icon: SI.wallet; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr("orderCheckout.balance.title"))
            color: AppPalette.textPrimary
            size: 15
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle {
        width: parent.width
        implicitHeight: rows.implicitHeight + 32
        radius: 14
        color: AppPalette.surface
        border.width: 1.2
        border.color: AppPalette.alpha(root.tone, 0.45)
        Column {
            id: rows
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            BalanceAmountRow {
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.remaining"))
                amount: root.view.total || 0
            }
            BalanceAmountRow {
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.charged"))
                amount: root.view.balance || 0
                amountColor: root.tone
            }
            Rectangle { width: parent.width; height: 1; color: AppPalette.alpha(AppPalette.textSecondary, 0.12) }
            Row {
                objectName: "balanceSufficient"
                visible: root.sufficient
                spacing: 8
                Icon { icon: SI.checkCircle; size: 18; color: AppPalette.success; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    width: Math.min(implicitWidth, rows.width - 26)
                    wrapMode: Text.Wrap
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr("orderCheckout.balance.sufficient"))
                    color: AppPalette.success
                    size: 14
                    font.weight: Font.DemiBold
                }
            }
            BalanceAmountRow {
                objectName: "balanceShortfall"
                visible: !root.sufficient
                width: parent.width
                label: (Tr.revision, Tr.tr("orderCheckout.balance.shortfall"))
                amount: root.view.shortfall || 0
                amountColor: AppPalette.primary
                emphasis: true
            }
            Rectangle {
                objectName: "balanceTopUp"
                visible: !root.sufficient
                width: parent.width
                height: 48
                radius: 12
                color: topUpArea.containsMouse ? AppPalette.alpha(AppPalette.primary, 0.18) : AppPalette.alpha(AppPalette.primary, 0.12)
                border.color: AppPalette.alpha(AppPalette.primary, 0.35)
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { icon: "\ue145"; size: 20; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: (Tr.revision, Tr.tr("orderCheckout.balance.topUp"))
                        color: AppPalette.primary
                        size: 15
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: topUpArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.screen.openTopUp()
                }
            }
        }
    }
}

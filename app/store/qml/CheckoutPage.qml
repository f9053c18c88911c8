import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Store
import "qrc:/account/qml"
import "StoreIcons.js" as SI

// "/orders/checkout/:tradeNo": one order's payment. While it waits for payment: its summary,
// the time it has left, the breakdown of its amounts, the payment methods with their fees and
// the pay bar; once it has left that state, what happened and the way to its detail.
AccountPage {
    id: root
    property string tradeNo: ""
    property CheckoutScreen screen
    readonly property CheckoutController controller: screen ? screen.controller : null
    readonly property string body: screen ? screen.body : "empty"
    readonly property var header: screen ? screen.header : ({})
    title: (Tr.revision, Tr.tr("orderCheckout.title"))
    maxContentWidth: 720
    barAction: (root.controller && root.controller.status === 0 && root.body === "pending") ? cancelAction : null
    footer: root.body === "pending" ? payBar : null

    Component {
        id: cancelAction
        TextLinkButton {
            label: (Tr.revision, Tr.tr("orderCheckout.cancel"))
            muted: true
            action: function() { root.screen.confirmCancel() }
        }
    }
    Component {
        id: payBar
        Rectangle {
            implicitHeight: 48 + 24
            color: AppPalette.background
            // The form scrolls under the bar: a soft edge instead of a cut.
            Rectangle {
                y: -16
                width: parent.width
                height: 16
                gradient: Gradient {
                    GradientStop { position: 0; color: AppPalette.alpha(AppPalette.background, 0) }
                    GradientStop { position: 1; color: AppPalette.background }
                }
            }
            PayBar {
                objectName: "payBar"
                width: Math.min(720, parent.width - 32)
                x: (parent.width - width) / 2
                y: 8
                height: 48
                label: root.screen ? root.screen.payLabel : ""
                icon: root.screen ? root.screen.payIcon : ""
                busy: root.controller !== null && root.controller.paying
                enabledState: root.screen !== null && root.screen.payEnabled
                onTapped: root.screen.pay()
            }
        }
    }

    LoadingSpinner {
        visible: root.body === "loading"
        anchors.horizontalCenter: parent.horizontalCenter
    }
    EmptyState {
        visible: root.body === "empty"
        width: parent.width
        height: root.height * 0.6
        icon: SI.receiptLong
        title: (Tr.revision, Tr.tr("common.empty"))
    }
    ErrorState {
        visible: root.body === "invalid"
        width: parent.width
        height: 260
        retryAction: function() { root.screen.reload() }
    }

    // The pending form.
    Rectangle {
        visible: root.body === "pending"
        width: parent.width
        implicitHeight: summaryColumn.implicitHeight + 32
        radius: 14
        color: AppPalette.surface
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.10)
        Column {
            id: summaryColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14
            Item {
                width: parent.width
                height: Math.max(48, summaryTexts.implicitHeight)
                Rectangle {
                    id: summaryIcon
                    width: 48
                    height: 48
                    radius: 14
                    anchors.verticalCenter: parent.verticalCenter
                    gradient: Gradient {
                        GradientStop { position: 0; color: root.header.planIcon ? root.header.accent : AppPalette.alpha(AppPalette.primary, 0.14) }
                        GradientStop { position: 1; color: root.header.planIcon ? root.header.tint : AppPalette.alpha(AppPalette.primary, 0.14) }
                    }
                    Icon {
                        anchors.centerIn: parent
                        icon: root.header.icon || ""
                        size: 24
                        color: root.header.planIcon ? "white" : AppPalette.primary
                    }
                }
                Column {
                    id: summaryTexts
                    anchors.left: summaryIcon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    AppText {
                        width: parent.width
                        text: root.header.category === "reset" ? (Tr.revision, Tr.tr("orders.reset.title"))
                            : root.header.category === "deposit" ? (Tr.revision, Tr.tr("orders.deposit.title"))
                            : (root.header.title || "—")
                        color: AppPalette.textPrimary
                        size: 17
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    AppText {
                        visible: root.header.category === "subscription"
                        width: parent.width
                        text: root.header.subtitle || ""
                        color: AppPalette.textSecondary
                        size: 13
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: AppPalette.alpha(AppPalette.textSecondary, 0.12) }
            Item {
                width: parent.width
                height: totalAmount.implicitHeight
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr("order.detail.orderTotal"))
                    color: AppPalette.textSecondary
                    size: 14
                }
                AmountText {
                    id: totalAmount
                    anchors.right: parent.right
                    width: implicitWidth
                    text: root.header.orderTotal || ""
                    pixelSize: 26
                    weight: Font.Bold
                    color: AppPalette.primary
                }
            }
        }
    }
    OrderExpiryBanner {
        visible: root.body === "pending" && !!root.header.hasExpiry
        width: parent.width
        expiresAt: root.header.expiresAt || 0
    }
    SectionCard {
        visible: root.body === "pending"
        width: parent.width
        icon: SI.payments
        titleKey: "order.detail.breakdown"
        BreakdownRows {
            width: parent.width
            rows: root.screen ? root.screen.breakdown.rows || [] : []
            totals: root.screen ? root.screen.breakdown.totals || [] : []
        }
    }
    Row {
        visible: root.body === "pending"
        width: parent.width
        spacing: 6
        leftPadding: 4
        Icon { icon: SI.sell; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            width: parent.width - 30
            anchors.verticalCenter: parent.verticalCenter
            text: root.tradeNo
            color: AppPalette.textSecondary
            size: 13
            elide: Text.ElideRight
        }
    }
    // Free: nothing left to pay through a method.
    Rectangle {
        visible: root.body === "pending" && root.controller !== null && root.controller.isFree
        width: parent.width
        height: 52
        radius: 12
        color: AppPalette.alpha(AppPalette.success, 0.10)
        Row {
            anchors.centerIn: parent
            spacing: 8
            Icon { icon: SI.checkCircle; size: 20; color: AppPalette.success; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                text: (Tr.revision, Tr.tr("orderCheckout.balanceCovered"))
                color: AppPalette.success
                size: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    // The store channel pays from the balance, topped up with the store's products.
    CheckoutBalanceSection {
        objectName: "balanceSection"
        visible: root.body === "pending" && root.controller !== null && !root.controller.isFree && root.screen !== null && root.screen.storeChannel
        width: parent.width
        screen: root.screen
    }
    Column {
        visible: root.body === "pending" && root.controller !== null && !root.controller.isFree && (root.screen === null || !root.screen.storeChannel)
        width: parent.width
        spacing: 8
        Item {
            width: parent.width
            height: 28
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Icon { icon: SI.payment; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    text: (Tr.revision, Tr.tr("orderCheckout.method.title"))
                    color: AppPalette.textPrimary
                    size: 15
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            AppText {
                visible: root.controller !== null && root.controller.hasCachedResult
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: (Tr.revision, Tr.tr("orderCheckout.method.switchHint"))
                color: AppPalette.textSecondary
                size: 12
            }
        }
        Repeater {
            model: root.controller ? root.controller.methods : []
            PaymentMethodTile {
                width: parent.width
                method: modelData
                onChosen: function(id) { root.controller.selectMethod(id) }
            }
        }
        Rectangle {
            visible: root.controller !== null && root.controller.methods.length === 0
            width: parent.width
            height: 56
            radius: 12
            color: AppPalette.surfaceMuted
            AppText {
                anchors.centerIn: parent
                text: (Tr.revision, Tr.tr("orderCheckout.method.empty"))
                color: AppPalette.textSecondary
                size: 14
            }
        }
    }

    // The final view.
    CheckoutTerminalView {
        visible: root.body === "final"
        width: Math.min(480, parent.width)
        anchors.horizontalCenter: parent.horizontalCenter
        view: root.screen ? root.screen.terminal : ({})
        onViewDetail: root.screen.viewDetail()
    }
}

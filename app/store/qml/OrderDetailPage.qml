import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Store
import "qrc:/account/qml"
import "StoreIcons.js" as SI

// "/orders/detail/:tradeNo": one order as the service keeps it, with the way to pay or cancel
// it while it waits for payment.
AccountPage {
    id: root
    property string tradeNo: ""
    property OrderDetailController controller
    readonly property bool hasDetail: root.controller ? root.controller.hasDetail : false
    readonly property int status: root.controller ? root.controller.status : -1
    readonly property var header: root.controller ? root.controller.header : ({})
    title: (Tr.revision, Tr.tr("order.detail.title"))
    refreshAction: function() { root.controller.load() }
    maxContentWidth: 720
    // The checkout above it was closed: the order is read again.
    onVisibleChanged: if (visible && root.controller) root.controller.onShown()

    LoadingSpinner {
        visible: !root.hasDetail && root.controller !== null && root.controller.loading
        anchors.horizontalCenter: parent.horizontalCenter
    }
    EmptyState {
        visible: !root.hasDetail && !(root.controller !== null && root.controller.loading)
        width: parent.width
        height: root.height * 0.6
        icon: SI.receiptLong
        title: (Tr.revision, Tr.tr("common.empty"))
    }
    OrderHeaderCard {
        visible: root.hasDetail
        width: parent.width
        header: root.header
    }
    OrderExpiryBanner {
        visible: root.hasDetail && root.status === 0 && !!root.header.hasExpiry
        width: parent.width
        expiresAt: root.header.expiresAt || 0
    }
    SectionCard {
        visible: root.hasDetail
        width: parent.width
        icon: SI.receipt
        titleKey: "order.detail.summary"
        Repeater {
            model: root.controller ? root.controller.summary : []
            Item {
                width: parent.width
                height: Math.max(valueBox.height, label.implicitHeight)
                AppText {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr(modelData.key))
                    color: AppPalette.textSecondary
                    size: 14
                }
                Row {
                    id: valueBox
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    height: Math.max(28, valueText.implicitHeight + (modelData.kind === "coupon" ? 8 : 0))
                    Rectangle {
                        visible: modelData.kind === "coupon"
                        anchors.verticalCenter: parent.verticalCenter
                        width: couponRow.implicitWidth + 16
                        height: 26
                        radius: 13
                        color: AppPalette.alpha(AppPalette.accent, 0.12)
                        Row {
                            id: couponRow
                            anchors.centerIn: parent
                            spacing: 4
                            Icon { icon: SI.tag; size: 14; color: AppPalette.accent; anchors.verticalCenter: parent.verticalCenter }
                            AppText { text: modelData.value; color: AppPalette.accent; size: 12; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                    AppText {
                        id: valueText
                        visible: modelData.kind !== "coupon"
                        width: Math.min(implicitWidth, root.column.width - label.implicitWidth - 80)
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.value
                        color: AppPalette.textPrimary
                        size: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignRight
                    }
                    IconCircleButton {
                        visible: modelData.kind === "tradeNo"
                        width: 28
                        height: 28
                        anchors.verticalCenter: parent.verticalCenter
                        icon: SI.copy
                        iconColor: AppPalette.textSecondary
                        tooltip: (Tr.revision, Tr.tr("order.detail.copyNo"))
                        action: function() { root.controller.copyTradeNo() }
                    }
                }
            }
        }
    }
    SectionCard {
        visible: root.hasDetail
        width: parent.width
        icon: SI.payments
        id: breakdownCard
        titleKey: "order.detail.breakdown"
        readonly property var info: root.controller ? root.controller.breakdown : ({})
        Column {
            visible: !!breakdownCard.info.storeBilled
            width: parent.width
            spacing: 10
            SummaryRow { width: parent.width; label: (Tr.revision, Tr.tr("order.detail.payment")); value: breakdownCard.info.storeLabel || ""; plain: true; bold: true }
            AppText {
                width: parent.width
                text: breakdownCard.info.storeText || ""
                color: AppPalette.textSecondary
                size: 13
                wrapMode: Text.Wrap
            }
        }
        BreakdownRows {
            visible: !breakdownCard.info.storeBilled
            width: parent.width
            rows: breakdownCard.info.rows || []
            totals: breakdownCard.info.totals || []
            primaryTotal: !(root.controller && root.controller.deposit)
        }
        AppText {
            visible: text !== ""
            width: parent.width
            text: breakdownCard.info.hint || ""
            color: AppPalette.accent
            size: 13
            wrapMode: Text.Wrap
        }
    }
    OrderTimeline {
        visible: root.hasDetail
        width: parent.width
        steps: root.controller ? root.controller.timeline : []
    }
    Column {
        visible: root.hasDetail && root.status === 0
        width: parent.width
        spacing: 12
        topPadding: 4
        PrimaryButton {
            width: parent.width
            expand: true
            icon: SI.lock
            label: (Tr.revision, Tr.tr("order.detail.goPay"))
            busy: root.controller !== null && root.controller.paying
            action: function() { root.controller.goPay() }
        }
        SecondaryButton {
            width: parent.width
            expand: true
            danger: true
            icon: SI.cancel
            label: (Tr.revision, Tr.tr("order.detail.cancel"))
            action: function() { root.controller.cancelOrder() }
        }
    }
}

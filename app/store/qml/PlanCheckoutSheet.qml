import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Store
import "qrc:/account/qml"
import "StoreIcons.js" as SI

// The order preview of a plan and period: the plan, a promotion code (pack plans), the list
// price, each adjustment, the total, the buy bar that places the order and the agreement.
Column {
    id: root
    property var sheet: null
    property PlanCheckoutSheetModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    spacing: 14
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 8
    readonly property real inner: width - 40

    PlanHeaderCard {
        width: root.inner
        icon: root.model ? root.model.icon : ""
        from: root.model ? root.model.accent : AppPalette.primary
        to: root.model ? root.model.accentEnd : AppPalette.accent
        name: root.model ? root.model.planName : ""
        line: root.model ? root.model.periodLabel : ""
        amount: root.model ? OrderFormat.money(root.model.subtotal) : ""
    }

    Column {
        visible: root.model !== null && root.model.showPromo
        width: root.inner
        spacing: 6
        Item {
            width: parent.width
            height: promoField.implicitHeight
            AppTextField {
                id: promoField
                objectName: "promoField"
                anchors.left: parent.left
                anchors.right: promoButton.left
                anchors.rightMargin: 10
                label: (Tr.revision, Tr.tr("plans.checkout.promo"))
                hint: (Tr.revision, Tr.tr("plans.checkout.promo.hint"))
                leadingIcon: SI.tag
                maxLength: 128
                enabled: root.model !== null && root.model.promoEditable
                text: root.model && root.model.coupon !== "" ? root.model.coupon : ""
                onAccepted: if (root.model) root.model.applyPromo(promoField.text)
                Connections {
                    target: root.model
                    function onClearFieldChanged() { promoField.text = "" }
                    // The applied code as the service spells it.
                    function onCouponChanged() { if (root.model.coupon !== "") promoField.text = root.model.coupon }
                }
            }
            Item {
                id: promoButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(applyButton.implicitWidth, removeButton.implicitWidth)
                height: Math.max(applyButton.implicitHeight, removeButton.implicitHeight)
                readonly property bool applied: root.model !== null && root.model.coupon !== ""
                PrimaryButton {
                    id: applyButton
                    objectName: "promoApply"
                    visible: !promoButton.applied
                    anchors.right: parent.right
                    label: (Tr.revision, Tr.tr("plans.checkout.promo.apply"))
                    busy: root.model !== null && root.model.promoBusy
                    action: function() { promoField.editor.focus = false; root.model.applyPromo(promoField.text) }
                }
                SecondaryButton {
                    id: removeButton
                    objectName: "promoRemove"
                    visible: promoButton.applied
                    anchors.right: parent.right
                    label: (Tr.revision, Tr.tr("plans.checkout.promo.remove"))
                    action: function() { root.model.removePromo() }
                }
            }
        }
        Row {
            visible: root.model !== null && root.model.promoError !== ""
            spacing: 6
            Icon { icon: Icons.errorOutline; size: 16; color: AppPalette.danger; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                width: root.inner - 22
                text: root.model ? root.model.promoError : ""
                color: AppPalette.danger
                size: 13
                wrapMode: Text.Wrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Column {
        width: root.inner
        spacing: 10
        SummaryRow {
            width: parent.width
            label: (Tr.revision, Tr.tr("plans.checkout.subtotal"))
            value: root.model ? OrderFormat.money(root.model.subtotal) : ""
        }
        Repeater {
            model: root.model ? root.model.adjustments : []
            SummaryRow {
                width: root.inner
                label: modelData.label
                value: modelData.value
                valueColor: modelData.value.startsWith("-") ? AppPalette.success : AppPalette.textPrimary
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppPalette.alpha(AppPalette.textSecondary, 0.18) }
        SummaryRow {
            width: parent.width
            label: (Tr.revision, Tr.tr("plans.checkout.total"))
            value: root.model ? OrderFormat.money(root.model.total) : ""
            bold: true
            large: true
            valueColor: root.model ? root.model.accent : AppPalette.primary
        }
    }

    BuyBar {
        objectName: "placeOrder"
        width: root.inner
        from: root.model ? root.model.accent : AppPalette.primary
        // One deep colour: white text stays legible on the paler second colour's plans.
        to: root.model ? root.model.accent : AppPalette.primary
        price: root.model ? root.model.total : 0
        periodLabel: root.model ? root.model.periodLabel : ""
        busy: root.model !== null && root.model.placing
        action: function() { root.model.placeOrder() }
    }
    LegalText {
        width: root.inner
        prefix: "plans.checkout.agree"
        size: 12
        horizontalAlignment: Text.AlignHCenter
    }
}

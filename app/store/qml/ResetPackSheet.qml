import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store
import "StoreIcons.js" as SI

// Buying a traffic reset for the current plan: the plan with its traffic and the reset price,
// what a reset does, a warning when the plan ends within a month, and the buy bar.
Column {
    id: root
    property var sheet: null
    property ResetPackSheetModel model: null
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
        line: root.model ? (Tr.revision, Tr.tr("plans.resetPack.traffic")) + " " + root.model.traffic : ""
        amount: root.model ? OrderFormat.money(root.model.price) : ""
    }
    Row {
        width: root.inner
        spacing: 8
        Icon { id: noteIcon; icon: SI.info; size: 18; color: AppPalette.info }
        AppText {
            width: root.inner - noteIcon.width - 8
            text: (Tr.revision, Tr.tr("plans.resetPack.note"))
            color: AppPalette.textSecondary
            size: 13
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        visible: root.model !== null && root.model.expiryWarning
        width: root.inner
        height: warnText.implicitHeight + 20
        radius: 12
        color: AppPalette.alpha(AppPalette.warning, 0.10)
        Icon { id: warnIcon; x: 12; y: 10; icon: SI.warning; size: 18; color: AppPalette.warning }
        AppText {
            id: warnText
            x: 38
            y: 10
            width: parent.width - 50
            text: (Tr.revision, root.model ? Tr.tr("home.sub.depleted.resetPack.expiryWarn", { days: String(root.model.daysLeft) }) : "")
            color: AppPalette.warning
            size: 13
            wrapMode: Text.Wrap
        }
    }
    BuyBar {
        objectName: "resetBuy"
        width: root.inner
        from: root.model ? root.model.accent : AppPalette.primary
        // One deep colour: white text stays legible on the paler second colour's plans.
        to: root.model ? root.model.accent : AppPalette.primary
        price: root.model ? root.model.price : 0
        periodLabel: (Tr.revision, Tr.tr("plans.resetPack.period"))
        busy: root.model !== null && root.model.busy
        action: function() { root.model.buy() }
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The content of the "Get data" sheet: the ways back to data that the plan and the channel
// allow, in a fixed order, with dividers between them.
Column {
    id: root
    property DepletedOptions options
    property QtObject sheet: null
    onSheetChanged: if (options) options.sheet = sheet
    onOptionsChanged: if (options && sheet) options.sheet = sheet

    readonly property bool store: options ? options.store : false
    readonly property bool others: options ? options.others : false
    readonly property bool renewShown: !!options && options.renewOffered
    readonly property bool resetShown: !!options && options.resetPackOffered
    readonly property bool newPeriodShown: !!options && options.newPeriodOffered

    padding: 16
    topPadding: 4
    spacing: 4

    component Divider: Rectangle {
        width: parent.width - 2 * root.padding
        height: 1
        color: AppPalette.primarySoft
    }

    DepletedSheetTile {
        objectName: "renewTile"
        visible: root.renewShown
        width: parent.width - 2 * root.padding
        icon: "\ue863"  // autorenew
        title: Tr.revision, Tr.tr("home.sub.depleted.renew.title")
        description: Tr.revision, Tr.tr("home.sub.depleted.renew.desc")
        action: function() { root.options.renew() }
    }
    Divider { visible: root.renewShown && root.resetShown }
    DepletedSheetTile {
        objectName: "resetPackTile"
        visible: root.resetShown
        width: parent.width - 2 * root.padding
        icon: Icons.refresh
        accent: AppPalette.warning
        title: Tr.revision, Tr.tr("home.sub.depleted.resetPack.title")
        description: Tr.revision, Tr.tr("home.sub.depleted.resetPack.desc")
        action: function() { root.options.buyResetPack() }
    }
    Divider { visible: root.newPeriodShown && (root.renewShown || root.resetShown) }
    DepletedSheetTile {
        objectName: "newPeriodTile"
        visible: root.newPeriodShown
        width: parent.width - 2 * root.padding
        icon: "\ue044"  // skip next
        accent: AppPalette.textSecondary
        title: Tr.revision, Tr.tr("home.sub.depleted.newPeriod.title")
        description: Tr.revision, Tr.tr("home.sub.depleted.newPeriod.desc")
        disabledDescription: Tr.revision, Tr.tr("home.sub.depleted.newPeriod.notEnoughTime")
        tileEnabled: root.options ? root.options.newPeriodEnabled : false
        action: function() { root.options.startNewPeriod() }
    }
    Divider { visible: root.others && root.store }
    // The first choice: alone when nothing else is offered, last (as the upgrade) with a store
    // subscription, absent otherwise.
    DepletedSheetTile {
        objectName: root.store ? "upgradeTile" : "buyNewTile"
        visible: !root.others || root.store
        width: parent.width - 2 * root.padding
        icon: root.store ? "\uf0fb" : "\ue8cc"  // upgrade : shopping cart
        title: Tr.revision, Tr.tr(root.store ? "home.sub.depleted.upgrade.title" : "home.sub.depleted.buyNew.title")
        description: Tr.revision, Tr.tr(root.store ? "home.sub.depleted.upgrade.desc" : "home.sub.depleted.buyNew.desc")
        action: function() { root.options.buyPlan() }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// "/balance-log": the balance and the commission ledgers, one tab each; the argument
// {"tab": "commission"} opens the second.
TabbedPage {
    id: root
    property var tab
    property QtObject balance: null
    property QtObject commission: null
    title: (Tr.revision, Tr.tr("fundLog.title"))
    tabTitles: [(Tr.revision, Tr.tr("fundLog.tab.balance")), (Tr.revision, Tr.tr("fundLog.tab.commission"))]
    currentIndex: tab === "commission" ? 1 : 0

    firstTab: PagedList {
        Component.onCompleted: if (!root.balance) root.balance = ReferralScreens.balanceLog(root)
        controller: root.balance
        model: root.balance ? (Tr.revision, root.balance.rows) : []
        delegate: LedgerCard { entry: parent ? parent.rowData : ({}) }
        emptyIcon: RI.wallet
        emptyTitle: (Tr.revision, Tr.tr("balanceLog.empty.title"))
        emptyMessage: (Tr.revision, Tr.tr("balanceLog.empty.subtitle"))
        loadingText: (Tr.revision, Tr.tr("balanceLog.loadingMore"))
        moreText: (Tr.revision, Tr.tr("balanceLog.loadMore"))
        noMoreText: (Tr.revision, Tr.tr("balanceLog.noMore"))
    }
    secondTab: PagedList {
        Component.onCompleted: if (!root.commission) root.commission = ReferralScreens.commissionLog(root)
        controller: root.commission
        model: root.commission ? (Tr.revision, root.commission.rows) : []
        delegate: LedgerCard { entry: parent ? parent.rowData : ({}) }
        emptyIcon: RI.handshake
        emptyTitle: (Tr.revision, Tr.tr("commissionLog.empty.title"))
        emptyMessage: (Tr.revision, Tr.tr("commissionLog.empty.subtitle"))
        loadingText: (Tr.revision, Tr.tr("commissionLog.loadingMore"))
        moreText: (Tr.revision, Tr.tr("commissionLog.loadMore"))
        noMoreText: (Tr.revision, Tr.tr("commissionLog.noMore"))
        plainFooter: true
    }
}

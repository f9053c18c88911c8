import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store
import "StoreIcons.js" as SI

// The time a pending order has left, counted down once a second while shown; "expired" once
// it has passed.
Row {
    id: root
    property real expiresAt: 0
    readonly property string remaining: (ticker.ticks, ticker.expiry, OrderFormat.countdownText(ticker.secondsLeft()))
    spacing: 6
    CountdownTicker {
        id: ticker
        expiry: root.expiresAt
        active: root.visible
    }
    Icon {
        icon: root.remaining !== "" ? SI.schedule : SI.warning
        size: 14
        color: root.remaining !== "" ? AppPalette.warning : AppPalette.textSecondary
        anchors.verticalCenter: parent.verticalCenter
    }
    AppText {
        text: (Tr.revision, root.remaining !== "" ? Tr.tr("orders.expires.in", { time: root.remaining }) : Tr.tr("orders.expires.expired"))
        color: root.remaining !== "" ? AppPalette.warning : AppPalette.textSecondary
        size: 12
        font.weight: Font.DemiBold
        anchors.verticalCenter: parent.verticalCenter
    }
}

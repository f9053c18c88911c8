import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store
import "StoreIcons.js" as SI

// How long a pending order stays open, counted down once a second while shown; it only informs:
// the order's status comes from the service. Once past, the expired notice without a count.
Rectangle {
    id: root
    property real expiresAt: 0
    readonly property string remaining: (ticker.ticks, ticker.expiry, OrderFormat.countdownText(ticker.secondsLeft()))
    readonly property bool open: remaining !== ""
    readonly property color tone: open ? AppPalette.warning : AppPalette.textSecondary
    implicitHeight: 48
    radius: 12
    color: AppPalette.alpha(tone, 0.10)
    border.color: AppPalette.alpha(tone, 0.25)
    CountdownTicker {
        id: ticker
        expiry: root.expiresAt
        active: root.visible
    }
    Icon {
        id: glyph
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        icon: root.open ? SI.schedule : SI.warning
        size: 20
        color: root.tone
        opacity: root.open ? pulse.value : 1
        QtObject { id: pulse; property real value: 1 }
        SequentialAnimation {
            running: root.open && Showing.shown
            loops: Animation.Infinite
            NumberAnimation { target: pulse; property: "value"; from: 1; to: 0.45; duration: 1100; easing.type: Easing.InOutQuad }
            NumberAnimation { target: pulse; property: "value"; from: 0.45; to: 1; duration: 1100; easing.type: Easing.InOutQuad }
        }
    }
    AppText {
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: count.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: (Tr.revision, Tr.tr(root.open ? "orders.expires.banner.title" : "orders.expires.banner.expired"))
        color: root.tone
        size: 13
        font.weight: Font.DemiBold
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    AppText {
        id: count
        visible: root.open
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.remaining
        color: root.tone
        size: 15
        font.weight: Font.Bold
    }
}

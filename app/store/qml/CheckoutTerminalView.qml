import QtQuick
import Vosk
import Vosk.Shell
import "StoreIcons.js" as SI

// What became of an order that no longer waits for payment: paid (a busy ring around a check
// while the service provisions it), canceled, or another status; the last two lead to the
// order's detail.
Column {
    id: root
    property var view: ({})
    signal viewDetail()
    spacing: 14
    topPadding: 40
    TapGuard { id: guard }
    Item {
        width: 96
        height: 96
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property string picture: root.view.picture || "other"
        readonly property color tone: picture === "paid" ? AppPalette.success : picture === "canceled" ? AppPalette.textSecondary : AppPalette.info
        Rectangle {
            anchors.centerIn: parent
            width: 80
            height: 80
            radius: 40
            color: AppPalette.alpha(parent.tone, 0.12)
        }
        ArcSpinner {
            visible: parent.picture === "paid"
            anchors.centerIn: parent
            width: 88
            height: 88
            color: AppPalette.success
            strokeWidth: 3
            RotationAnimator on rotation { from: 0; to: 360; duration: 1400; loops: Animation.Infinite; running: Showing.shown }
        }
        Icon {
            anchors.centerIn: parent
            icon: parent.picture === "paid" ? SI.check : parent.picture === "canceled" ? SI.cancel : SI.info
            size: 40
            color: parent.tone
        }
    }
    AppText {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: (Tr.revision, Tr.tr(root.view.titleKey || "common.empty"))
        color: AppPalette.textPrimary
        size: 20
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    AppText {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: (Tr.revision, Tr.tr(root.view.bodyKey || "common.empty"))
        color: AppPalette.textSecondary
        size: 14
        lineHeight: 1.35
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 6 }
    SecondaryButton {
        visible: !!root.view.viewDetail
        anchors.horizontalCenter: parent.horizontalCenter
        icon: SI.receipt
        label: (Tr.revision, Tr.tr("orderCheckout.terminal.viewDetail"))
        action: function() { guard.runOncePerFrame(function() { root.viewDetail() }) }
    }
}

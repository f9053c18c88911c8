import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// A store product that tops up the balance: the amount it credits and the store's price under
// it; a spinner in place of the price while it is being bought. Tiles that cannot be bought
// now are dimmed and ignore taps.
Item {
    id: root
    property var product: ({})
    property bool highlighted: !!product.highlighted
    signal tapped(string productId)
    readonly property bool takesTaps: !!product.enabled
    opacity: takesTaps || product.buying ? 1 : 0.45
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.highlighted ? AppPalette.alpha(AppPalette.primary, 0.10) : AppPalette.alpha(AppPalette.textSecondary, 0.06)
        border.width: root.highlighted ? 1.4 : 0.8
        border.color: root.highlighted ? AppPalette.primary : AppPalette.primarySoft
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 4
        AmountText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width)
            text: OrderFormat.money(root.product.amount || 0)
            pixelSize: 17
            weight: Font.Bold
            color: root.highlighted ? AppPalette.primary : AppPalette.textPrimary
        }
        Item {
            width: parent.width
            height: 16
            AppText {
                visible: !root.product.buying
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                horizontalAlignment: Text.AlignHCenter
                text: root.product.price ? root.product.price : "—"
                color: AppPalette.primary
                size: 12
                elide: Text.ElideRight
            }
            ArcSpinner {
                visible: !!root.product.buying
                width: 14
                height: 14
                anchors.centerIn: parent
                color: AppPalette.primary
                strokeWidth: 2
                RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: parent.visible }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.takesTaps
        cursorShape: root.takesTaps ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped(root.product.productId)
    }
}

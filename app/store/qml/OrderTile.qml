import QtQuick
import Vosk
import Vosk.Shell
import "StoreIcons.js" as SI

// One order of the list (its view model from OrderListController.rows): icon, title and
// subtitle, the amount (or the store that billed it) over the status chip, a chevron, and
// for a pending order the time it has left. A tap opens the order's detail, once per frame.
Rectangle {
    id: root
    property var order: ({})
    signal opened(string tradeNo)
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: AppPalette.surface
    border.color: AppPalette.alpha(AppPalette.textSecondary, 0.10)

    TapGuard { id: guard }
    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10
        Item {
            width: parent.width
            height: Math.max(44, textColumn.implicitHeight, amountColumn.implicitHeight)
            OrderIconTile {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                icon: root.order.icon || ""
                planTint: !!root.order.planTint
                tint: root.order.tint || AppPalette.primary
            }
            Column {
                id: textColumn
                anchors.left: icon.right
                anchors.leftMargin: 12
                anchors.right: amountColumn.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                AppText {
                    width: parent.width
                    text: root.order.title || ""
                    color: AppPalette.textPrimary
                    size: 15
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                AppText {
                    width: parent.width
                    visible: text !== ""
                    text: root.order.subtitle || ""
                    color: AppPalette.textSecondary
                    size: 12
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Column {
                id: amountColumn
                anchors.right: chevron.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                AppText {
                    visible: !!root.order.storeBilled
                    anchors.right: parent.right
                    text: root.order.storeLabel || ""
                    color: AppPalette.textPrimary
                    size: 14
                    font.weight: Font.Bold
                }
                AmountText {
                    visible: !root.order.storeBilled
                    anchors.right: parent.right
                    width: implicitWidth
                    text: root.order.amount || ""
                    pixelSize: 15
                    weight: Font.Bold
                }
                StatusChip {
                    anchors.right: parent.right
                    labelKey: root.order.statusKey || "common.empty"
                    tone: root.order.statusTone || "secondary"
                }
            }
            Icon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: SI.chevronRight
                size: 20
                color: AppPalette.alpha(AppPalette.textSecondary, 0.6)
            }
        }
        OrderExpiryChip {
            visible: !!root.order.showExpiry
            expiresAt: root.order.expiresAt || 0
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: guard.runOncePerFrame(function() { root.opened(root.order.tradeNo) })
    }
}

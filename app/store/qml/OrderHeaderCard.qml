import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The detail's head: the plan's icon (or the kind's), title and subtitle, the amount (or the
// store that billed it) and the status chip. `header` is OrderBreakdown::header's map.
Rectangle {
    id: root
    property var header: ({})
    implicitHeight: Math.max(row.implicitHeight, 56) + 32
    radius: 14
    color: AppPalette.surface
    border.color: AppPalette.alpha(AppPalette.textSecondary, 0.10)
    Item {
        id: row
        x: 16
        y: 16
        width: root.width - 32
        implicitHeight: Math.max(icon.height, texts.implicitHeight, amounts.implicitHeight)
        height: implicitHeight
        OrderIconTile {
            id: icon
            side: 52
            anchors.verticalCenter: parent.verticalCenter
            icon: root.header.icon || ""
            planTint: !!root.header.planIcon
            tint: root.header.tint || AppPalette.primary
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: amounts.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppText {
                width: parent.width
                text: root.header.title || ""
                color: AppPalette.textPrimary
                size: 17
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                width: parent.width
                visible: text !== ""
                text: root.header.subtitle || ""
                color: AppPalette.textSecondary
                size: 13
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Column {
            id: amounts
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppText {
                visible: !!root.header.storeBilled
                anchors.right: parent.right
                text: root.header.storeLabel || ""
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.Bold
            }
            AmountText {
                visible: !root.header.storeBilled
                anchors.right: parent.right
                width: implicitWidth
                text: root.header.amount || ""
                pixelSize: 22
                weight: Font.Bold
            }
            StatusChip {
                anchors.right: parent.right
                labelKey: root.header.statusKey || "common.empty"
                tone: root.header.statusTone || "secondary"
            }
        }
    }
}

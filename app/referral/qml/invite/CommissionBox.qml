import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// The commission records: 64 px rows with the time, the code they came through and the amount;
// the card grows up to 352 px and then scrolls inside, with soft edges where rows are cut, asking
// for more 120 px before its end.
Column {
    id: root
    property QtObject controller
    readonly property var records: controller ? (Tr.revision, controller.records) : []
    readonly property real naturalHeight: records.length * 64 + Math.max(0, records.length - 1)
    width: parent ? parent.width : 300
    spacing: 0

    Rectangle {
        visible: root.records.length === 0
        width: parent.width
        height: 220
        radius: 16
        color: AppPalette.surface
        EmptyState {
            anchors.fill: parent
            icon: RI.timeline
            title: (Tr.revision, Tr.tr("invite.commissions.empty.title"))
            message: (Tr.revision, Tr.tr("invite.commissions.empty.subtitle"))
        }
    }
    Rectangle {
        visible: root.records.length > 0
        width: parent.width
        height: Math.min(root.naturalHeight, 352)
        radius: 16
        color: AppPalette.surface
        clip: true
        ListView {
            id: list
            anchors.fill: parent
            model: root.records
            spacing: 1
            interactive: root.naturalHeight >= 352
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: {
                if (root.controller) root.controller.onScrolled(contentY - originY, Math.max(0, contentHeight - height), 120)
            }
            delegate: Item {
                width: list.width
                height: 64
                DividerLine {
                    visible: index > 0
                    y: -1
                    width: parent.width - 32
                    x: 16
                }
                Rectangle {
                    id: tile
                    x: 16
                    width: 36
                    height: 36
                    radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppPalette.alpha(AppPalette.accent, 0.12)
                    Icon { anchors.centerIn: parent; icon: RI.payments; size: 20; color: AppPalette.accent }
                }
                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: amount.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    AppText { text: modelData.time; size: 14; font.weight: Font.DemiBold; color: AppPalette.textPrimary }
                    Row {
                        spacing: 0
                        readonly property var parts: (Tr.revision, Tr.tr("invite.commissions.via", { code: "\u0001" }).split("\u0001"))
                        AppText { text: parent.parts[0]; size: 12; color: AppPalette.textSecondary }
                        AppText {
                            text: modelData.code !== "" ? modelData.code : (Tr.revision, Tr.tr("invite.commissions.noCode"))
                            size: 12
                            color: AppPalette.textSecondary
                            font.weight: modelData.code !== "" ? Font.DemiBold : Font.Medium
                            font.letterSpacing: modelData.code !== "" ? 0.4 : 0
                        }
                        AppText { text: parent.parts.length > 1 ? parent.parts[1] : ""; size: 12; color: AppPalette.textSecondary }
                    }
                }
                AmountText {
                    id: amount
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.amountText
                    color: AppPalette.accent
                    pixelSize: 15
                    weight: Font.Bold
                }
            }
        }
        ScrollEdgeFade {
            anchors.fill: parent
            flickable: list
            radius: 16
        }
    }
    Item {
        visible: root.records.length > 0
        width: parent.width
        height: 40
        AppText {
            anchors.centerIn: parent
            text: !root.controller ? "" : root.controller.loadingMore ? (Tr.revision, Tr.tr("invite.commissions.loadingMore"))
                : root.controller.hasMore ? (Tr.revision, Tr.tr("invite.commissions.loadMore"))
                : (Tr.revision, Tr.tr("invite.commissions.noMore"))
            size: 12
            color: AppPalette.textSecondary
        }
    }
}

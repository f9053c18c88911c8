import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// The user's invitation codes: 64 px rows with the code's numbers, copy and share; the card
// grows with them up to 268.8 px and scrolls inside beyond.
Item {
    id: root
    property var codes: []
    readonly property real rowHeight: 64
    width: parent ? parent.width : 300
    height: codes.length === 0 ? empty.height : Math.min(codes.length * rowHeight, 268.8)

    Rectangle {
        id: empty
        visible: root.codes.length === 0
        width: parent.width
        height: 220
        radius: 16
        color: AppPalette.surface
        EmptyState {
            anchors.fill: parent
            icon: RI.giftcard
            title: (Tr.revision, Tr.tr("invite.codes.empty.title"))
            message: (Tr.revision, Tr.tr("invite.codes.empty.subtitle"))
        }
    }
    Rectangle {
        visible: root.codes.length > 0
        anchors.fill: parent
        radius: 16
        color: AppPalette.surface
        clip: true
        ListView {
            id: list
            anchors.fill: parent
            model: root.codes
            interactive: root.codes.length * root.rowHeight > 268.8
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                width: list.width
                height: root.rowHeight
                DividerLine {
                    visible: index > 0
                    width: parent.width - 32
                    x: 16
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: ReferralScreens.copyCode(modelData.code)
                }
                Rectangle {
                    id: tile
                    x: 16
                    width: 36
                    height: 36
                    radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppPalette.alpha(AppPalette.primary, 0.12)
                    Icon { anchors.centerIn: parent; icon: RI.qrCode; size: 20; color: AppPalette.primary }
                }
                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    AppText {
                        width: parent.width
                        text: modelData.code
                        size: 15
                        font.weight: Font.Bold
                        font.letterSpacing: 0.6
                        color: AppPalette.textPrimary
                        elide: Text.ElideRight
                    }
                    AppText {
                        width: parent.width
                        text: (Tr.revision, Tr.tr("invite.code.inlineStats", { reg: String(modelData.regCount), paid: String(modelData.paidCount) }))
                        size: 12
                        color: AppPalette.textSecondary
                        elide: Text.ElideRight
                    }
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    AmountText {
                        visible: modelData.commission > 0
                        text: modelData.commissionText
                        color: AppPalette.accent
                        pixelSize: 13
                        weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Item { width: 4; height: 1 }
                    IconCircleButton {
                        icon: RI.copy
                        iconColor: AppPalette.textSecondary
                        tooltip: (Tr.revision, Tr.tr("invite.code.copy"))
                        action: function() { ReferralScreens.copyCode(modelData.code) }
                    }
                    IconCircleButton {
                        icon: RI.share
                        iconColor: AppPalette.textSecondary
                        tooltip: (Tr.revision, Tr.tr("invite.code.share"))
                        action: function() { ReferralScreens.shareCode(modelData.code) }
                    }
                }
            }
        }
        ScrollEdgeFade {
            anchors.fill: parent
            flickable: list
            radius: 16
        }
    }
}

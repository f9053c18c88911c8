import QtQuick
import Vosk
import Vosk.Shell

// What a redeemed gift card gave: a burst around a turning gift, the title, the line of the
// reward and OK.
Item {
    id: root
    property var dialogController: null
    property var row: ({})
    readonly property color tone: row.accent ? AppPalette.accent : AppPalette.primary
    implicitHeight: card.height
    property real entry: 0
    NumberAnimation on entry { from: 0; to: 1; duration: 480; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
    RewardCelebration { id: celebration; Component.onCompleted: start() }

    SoftShadow {
        anchors.fill: card
        anchors.margins: -padding
        radius: 24
        blur: 24
        offsetY: 10
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.14)
        opacity: card.opacity
        scale: card.scale
    }
    Rectangle {
        id: card
        width: Math.min(root.width, 360)
        anchors.horizontalCenter: parent.horizontalCenter
        height: layout.implicitHeight + 40
        radius: 24
        color: AppPalette.surface
        scale: 0.85 + 0.15 * root.entry
        opacity: Math.min(1, root.entry * 1.4)
        Column {
            id: layout
            x: 20
            y: 20
            width: card.width - 40
            spacing: 12
            Item {
                width: parent.width
                height: 140
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppPalette.alpha(AppPalette.primary, 0.24) }
                        GradientStop { position: 1; color: AppPalette.alpha(AppPalette.accent, 0.14) }
                    }
                }
                ConfettiItem {
                    anchors.fill: parent
                    progress: celebration.header
                    particles: celebration.particles
                    colorA: AppPalette.primary
                    colorB: AppPalette.accent
                }
                Rectangle {
                    width: 72
                    height: 72
                    radius: 36
                    anchors.centerIn: parent
                    color: AppPalette.primary
                    scale: 0.6 + 0.4 * Math.min(1.1, celebration.header * 1.1)
                    rotation: 360 * celebration.header
                    Icon { anchors.centerIn: parent; icon: "\ue8f6"; size: 36; color: "white" }
                }
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("plans.redeem.reward.title"))
                color: AppPalette.textPrimary
                size: 18
                font.weight: Font.Bold
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("plans.redeem.reward.subtitle"))
                color: AppPalette.textSecondary
                size: 13
                wrapMode: Text.Wrap
            }
            Rectangle {
                objectName: "rewardRow"
                width: parent.width
                height: 52
                radius: 12
                color: AppPalette.alpha(root.tone, 0.08)
                border.width: 0.8
                border.color: AppPalette.alpha(root.tone, 0.18)
                Rectangle {
                    id: iconCircle
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    radius: 16
                    color: AppPalette.alpha(root.tone, 0.14)
                    Icon { anchors.centerIn: parent; icon: root.row.icon || ""; size: 18; color: root.tone }
                }
                AppText {
                    anchors.left: iconCircle.right
                    anchors.leftMargin: 10
                    anchors.right: value.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr(root.row.labelKey || "plans.redeem.reward.generic"))
                    size: 13
                    color: AppPalette.textSecondary
                    elide: Text.ElideRight
                }
                AppText {
                    id: value
                    objectName: "rewardValue"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, root.row.valueKey ? Tr.tr(root.row.valueKey)
                           : (root.row.value || "") + (root.row.days ? " " + Tr.tr("plans.redeem.reward.days") : ""))
                    size: 15
                    font.weight: Font.Bold
                    color: root.tone
                }
            }
            PrimaryButton {
                objectName: "okButton"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr("common.ok"))
                action: function() { if (root.dialogController) root.dialogController.confirmPressed() }
            }
        }
    }
}

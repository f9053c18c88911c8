import QtQuick
import Vosk
import Vosk.Shell
import "../common/ReferralIcons.js" as RI

// The reward dialog's content: a celebration header (a burst of confetti in primary and accent
// around a disc that grows and turns once), the title and subtitle, one row per reward or the
// empty text. The dialog's own OK button closes it.
Column {
    id: root
    property string title: ""
    property string subtitle: ""
    property var items: []
    property string emptyText: ""
    width: parent ? parent.width : 320
    spacing: 12
    transformOrigin: Item.Center
    // The entrance: a scale from 0.85 that overshoots a little, and a fade.
    scale: 0.85 + 0.15 * scaleIn
    opacity: fadeIn
    property real scaleIn: 0
    property real fadeIn: 0
    NumberAnimation on scaleIn { from: 0; to: 1; duration: 480; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
    NumberAnimation on fadeIn { from: 0; to: 1; duration: 480; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }

    RewardCelebration { id: celebration; Component.onCompleted: start() }

    Item {
        id: header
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
        Item {
            id: disc
            width: 72
            height: 72
            anchors.centerIn: parent
            property real grow: 0
            property real turn: 0
            scale: 0.6 + 0.4 * grow
            rotation: 360 * turn
            NumberAnimation on grow { from: 0; to: 1; duration: 1200; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
            NumberAnimation on turn { from: 0; to: 1; duration: 1200; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            SoftShadow {
                anchors.fill: face
                anchors.margins: -padding
                radius: 36
                blur: 24
                spread: 2
                color: AppPalette.alpha(AppPalette.primary, 0.45)
            }
            Rectangle {
                id: face
                anchors.fill: parent
                radius: 36
                color: AppPalette.primary
                Rectangle {
                    anchors.centerIn: parent
                    width: 48
                    height: 48
                    radius: 24
                    color: AppPalette.alpha(AppPalette.primary, 0.95)
                    border.width: 6
                    border.color: AppPalette.alpha("white", 0.06)
                }
                Icon { anchors.centerIn: parent; icon: RI.celebration; size: 36; color: "white" }
            }
        }
    }
    AppText {
        width: parent.width
        text: root.title
        size: 16
        font.weight: Font.Bold
        color: AppPalette.textPrimary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    AppText {
        width: parent.width
        text: root.subtitle
        size: 13
        color: AppPalette.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Column {
        width: parent.width
        spacing: 10
        Repeater {
            model: root.items
            Rectangle {
                id: row
                readonly property color tone: modelData.tone === "accent" ? AppPalette.accent : AppPalette.primary
                width: parent.width
                height: 52
                radius: 12
                color: AppPalette.alpha(tone, 0.08)
                border.width: 0.8
                border.color: AppPalette.alpha(tone, 0.18)
                Rectangle {
                    id: iconCircle
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    radius: 16
                    color: AppPalette.alpha(row.tone, 0.14)
                    Icon { anchors.centerIn: parent; icon: RI.glyph(modelData.icon); size: 18; color: row.tone }
                }
                AppText {
                    anchors.left: iconCircle.right
                    anchors.leftMargin: 10
                    anchors.right: value.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.title
                    size: 13
                    color: AppPalette.textSecondary
                    elide: Text.ElideRight
                }
                AppText {
                    id: value
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.value
                    size: 15
                    font.weight: Font.Bold
                    color: AppPalette.textPrimary
                }
            }
        }
        AppText {
            visible: root.items.length === 0
            width: parent.width
            text: root.emptyText
            size: 14
            color: AppPalette.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}

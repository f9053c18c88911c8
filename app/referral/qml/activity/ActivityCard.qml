import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// One activity: its name and kind, its date window, what it offers or how far the user got,
// and its call to action. `beforeAction` runs ahead of the call to action (the activity sheet
// closes itself there).
AppCard {
    id: root
    property var card: ({})
    property var beforeAction: null
    // Drawn with an edge (on a sheet, whose surface is the card's own).
    property bool outlined: false
    readonly property var cta: card.cta || ({})
    readonly property bool hasCta: cta.action !== undefined
    Tone { id: tones }
    // Held by a property, not placed among the card's content (which sits inside its insets):
    // the edge runs along the card's own border.
    readonly property Item edge: Rectangle {
        parent: root
        visible: root.outlined
        anchors.fill: parent
        z: 2
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: AppPalette.primarySoft
    }

    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: Math.max(nameText.implicitHeight, badge.height)
            AppText {
                id: nameText
                anchors.left: parent.left
                anchors.right: badge.left
                anchors.rightMargin: 8
                text: root.card.name || ""
                size: 15
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Pill {
                id: badge
                anchors.right: parent.right
                text: root.card.typeLabel || ""
                tone: tones.of(root.card.typeTone)
            }
        }
        Row {
            spacing: 6
            Icon { icon: RI.clock; size: 14; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: root.card.window || ""; size: 12; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        }
        TierProgressBar { width: parent.width; bar: root.card.tierBar || ({}) }
        Item {
            width: parent.width
            height: Math.max(summary.implicitHeight, ctaChip.visible ? ctaChip.height : 0)
            Column {
                id: summary
                anchors.left: parent.left
                anchors.right: ctaChip.visible ? ctaChip.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                AppText {
                    visible: text !== ""
                    width: parent.width
                    text: root.card.reward || ""
                    size: 14
                    font.weight: Font.DemiBold
                    color: AppPalette.textPrimary
                    wrapMode: Text.Wrap
                }
                AppText {
                    visible: text !== ""
                    width: parent.width
                    text: root.card.onetimeNote || ""
                    size: 12
                    color: AppPalette.warning
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: root.card.lines || []
                    AppText {
                        width: summary.width
                        text: modelData
                        size: 13
                        color: AppPalette.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
            }
            Rectangle {
                id: ctaChip
                visible: root.hasCta
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: ctaRow.implicitWidth + 24
                radius: 16
                color: AppPalette.alpha(AppPalette.primary, 0.10)
                Row {
                    id: ctaRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon { icon: RI.glyph(root.cta.icon); size: 16; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                    AppText { text: root.cta.label || ""; size: 13; font.weight: Font.DemiBold; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (!ReferralScreens.guard()) return
                        if (root.beforeAction) root.beforeAction()
                        ReferralScreens.runCta(root.cta.action)
                    }
                }
            }
        }
    }
}

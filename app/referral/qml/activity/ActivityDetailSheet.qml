import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// The details of one activity in its sheet: kind and window, its announcement, the progress
// and reward rows of its kind, and its call to action.
Column {
    id: root
    property var sheet
    property var detail: ({})
    readonly property var cta: detail.cta || ({})
    spacing: 14
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 16
    readonly property real inner: width - 40
    Tone { id: tones }

    component RewardRow: Rectangle {
        id: rowBox
        property string label: ""
        property string value: ""
        property var chip: null
        readonly property bool hasChip: chip !== null && chip !== undefined
        width: root.inner
        height: Math.max(44, Math.max(labelText.implicitHeight, valueText.implicitHeight) + 20)
        radius: 12
        color: AppPalette.surfaceMuted
        AppText {
            id: labelText
            x: 14
            width: parent.width * 0.3
            anchors.verticalCenter: parent.verticalCenter
            text: rowBox.label
            size: 13
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
        }
        AppText {
            id: valueText
            anchors.left: labelText.right
            anchors.leftMargin: 8
            anchors.right: rowBox.hasChip ? chipItem.left : parent.right
            anchors.rightMargin: rowBox.hasChip ? 8 : 14
            anchors.verticalCenter: parent.verticalCenter
            text: rowBox.value
            size: 13
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
        }
        Pill {
            id: chipItem
            visible: rowBox.hasChip
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: visible ? rowBox.chip.text : ""
            outlined: visible && rowBox.chip.tone === "locked"
            tone: visible ? tones.of(rowBox.chip.tone) : AppPalette.primary
        }
    }

    Row {
        spacing: 10
        Pill { text: root.detail.typeLabel || ""; tone: tones.of(root.detail.typeTone); anchors.verticalCenter: parent.verticalCenter }
        AppText { text: root.detail.window || ""; size: 12; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
    }
    Rectangle {
        visible: root.detail.noticeId !== undefined && root.detail.noticeId !== null
        width: root.inner
        height: 44
        radius: 12
        color: AppPalette.surfaceMuted
        Row {
            x: 14
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            Icon { icon: RI.megaphone; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: (Tr.revision, Tr.tr("activity.center.detail.viewNotice")); size: 13; color: AppPalette.textPrimary; anchors.verticalCenter: parent.verticalCenter }
        }
        Icon { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; icon: RI.chevronRight; size: 18; color: AppPalette.textSecondary }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ReferralScreens.openNotice(root.detail.noticeId)
        }
    }
    AppText {
        visible: text !== ""
        text: root.detail.progressTitle || ""
        size: 14
        font.weight: Font.DemiBold
        color: AppPalette.textPrimary
    }
    TierProgressBar { width: root.inner; bar: root.detail.tierBar || ({}) }
    Repeater {
        model: root.detail.progressNotes || []
        AppText { width: root.inner; text: modelData; size: 13; color: AppPalette.textSecondary; wrapMode: Text.Wrap }
    }
    AppText {
        visible: text !== ""
        text: root.detail.section || ""
        size: 14
        font.weight: Font.DemiBold
        color: AppPalette.textPrimary
    }
    Repeater {
        model: root.detail.rows || []
        RewardRow { label: modelData.label; value: modelData.value; chip: modelData.chip !== undefined ? modelData.chip : null }
    }
    AppText {
        visible: text !== ""
        width: root.inner
        text: root.detail.detailNote || ""
        size: 12
        color: AppPalette.warning
        wrapMode: Text.Wrap
    }
    Repeater {
        model: root.detail.notes || []
        AppText { width: root.inner; text: modelData; size: 13; color: AppPalette.textSecondary; wrapMode: Text.Wrap }
    }
    PrimaryButton {
        visible: root.cta.action !== undefined
        width: root.inner
        expand: true
        label: root.cta.label || ""
        icon: RI.glyph(root.cta.icon)
        action: function() {
            if (!ReferralScreens.guard()) return
            if (root.sheet) root.sheet.close()
            ReferralScreens.runCta(root.cta.action)
        }
    }
}

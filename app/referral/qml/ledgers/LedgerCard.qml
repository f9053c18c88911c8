import QtQuick
import Vosk
import Vosk.Shell
import "../common/ReferralIcons.js" as RI

// One entry of the fund history: the kind's icon, title and the line under it, and the signed
// amount (success colour when it adds) with its own line below.
Rectangle {
    id: root
    property var entry: ({})
    implicitHeight: Math.max(64, texts.implicitHeight + 24)
    radius: 12
    color: AppPalette.surface
    border.width: 1
    border.color: AppPalette.primarySoft

    Rectangle {
        id: badge
        x: 14
        width: 36
        height: 36
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        color: AppPalette.surfaceMuted
        Icon { anchors.centerIn: parent; icon: RI.glyph(root.entry.icon); size: 20; color: AppPalette.primary }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: amount.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: root.entry.title || ""
            color: AppPalette.textPrimary
            size: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            width: parent.width
            text: root.entry.subtitle || ""
            color: AppPalette.textSecondary
            size: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Column {
        id: amount
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        width: Math.min(Math.max(figure.implicitWidth, under.implicitWidth), root.width * 0.45)
        AmountText {
            id: figure
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width)
            text: root.entry.amount || ""
            color: root.entry.positive ? AppPalette.success : AppPalette.textPrimary
            pixelSize: 15
            weight: Font.ExtraBold
        }
        AppText {
            id: under
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width)
            horizontalAlignment: Text.AlignRight
            text: root.entry.under || ""
            color: AppPalette.alpha(AppPalette.textSecondary, 0.8)
            size: 11
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}

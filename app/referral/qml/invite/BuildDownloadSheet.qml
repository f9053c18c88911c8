import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common/ReferralIcons.js" as RI

// The download links of custom builds; a tap copies one (the sheet stays).
Column {
    id: root
    property var sheet
    property var rows: []
    spacing: 8
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    readonly property real inner: width - 40

    Repeater {
        model: root.rows
        Rectangle {
            width: root.inner
            height: texts.implicitHeight + 24
            radius: 12
            color: AppPalette.surfaceMuted
            Column {
                id: texts
                x: 16
                width: parent.width - 64
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                AppText { width: parent.width; text: modelData.label; size: 14; font.weight: Font.DemiBold; color: AppPalette.textPrimary; elide: Text.ElideRight }
                AppText {
                    width: parent.width
                    text: modelData.url
                    size: 12
                    color: AppPalette.textSecondary
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Icon { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter; icon: RI.copy; size: 20; color: AppPalette.primary }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: ReferralScreens.copyLink(modelData.url)
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import "../common/ReferralIcons.js" as RI

// Which invitation code the custom builds carry.
Column {
    id: root
    property var sheet
    property QtObject controller
    property var codes: []
    spacing: 8
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    readonly property real inner: width - 40

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("invite.build.codePicker.subtitle"))
        size: 13
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
        bottomPadding: 6
    }
    Repeater {
        model: root.codes
        Rectangle {
            readonly property bool chosen: root.controller && modelData.id === root.controller.selectedCode
            width: root.inner
            height: 60
            radius: 12
            color: chosen ? AppPalette.alpha(AppPalette.primary, 0.08) : AppPalette.surfaceMuted
            Column {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                AppText { text: modelData.code; size: 15; font.weight: Font.Bold; font.letterSpacing: 0.6; color: AppPalette.textPrimary }
                AppText {
                    text: (Tr.revision, Tr.tr("invite.code.inlineStats", { reg: String(modelData.regCount), paid: String(modelData.paidCount) }))
                    size: 12
                    color: AppPalette.textSecondary
                }
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                icon: parent.chosen ? RI.checkCircle : RI.circle
                size: 22
                color: parent.chosen ? AppPalette.primary : AppPalette.textSecondary
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    root.controller.pickCode(modelData.id)
                    if (root.sheet) root.sheet.close()
                }
            }
        }
    }
}

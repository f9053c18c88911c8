import QtQuick
import Vosk.Shell
import "AccountIcons.js" as AI

// A tip: primary-tinted box with an info icon and the text in the secondary colour.
Rectangle {
    id: root
    property string text: ""
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: AppPalette.alpha(AppPalette.primary, 0.08)
    border.color: AppPalette.alpha(AppPalette.primary, 0.35)
    border.width: 1
    Icon {
        id: icon
        x: 12
        y: 12
        icon: AI.info
        size: 18
        color: AppPalette.primary
    }
    AppText {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 12
        text: root.text
        wrapMode: Text.Wrap
        color: AppPalette.textSecondary
        size: 13
        lineHeight: 1.2
    }
}

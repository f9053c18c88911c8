import QtQuick
import Vosk.Shell
import Vosk.Shell.Core

// The verify-code dialog's content: what to compare, and the code in large bold type.
Column {
    id: root
    property string body: ""
    property string code: ""
    spacing: 14
    AppText {
        width: parent.width
        text: root.body
        color: AppPalette.textSecondary
        size: 14
        lineHeight: 1.4
        wrapMode: Text.Wrap
    }
    Rectangle {
        width: parent.width
        height: 64
        radius: 12
        color: AppPalette.alpha(AppPalette.primary, 0.08)
        AppText {
            objectName: "verifyCode"
            anchors.centerIn: parent
            text: root.code
            color: AppPalette.textPrimary
            size: 30
            font.weight: Font.Bold
            font.letterSpacing: 3
            font.family: "monospace"
        }
    }
}

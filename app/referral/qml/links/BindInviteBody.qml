import QtQuick
import Vosk.Shell

// The binding question's body: the explanation, then the code itself, large and centred.
Column {
    id: root
    property string body: ""
    property string code: ""
    width: parent ? parent.width : 300
    spacing: 14
    AppText {
        width: root.width
        text: root.body
        size: 14
        lineHeight: 1.4
        color: AppPalette.textSecondary
        wrapMode: Text.Wrap
    }
    AppText {
        width: root.width
        text: root.code
        size: 24
        font.weight: Font.Bold
        font.letterSpacing: 1.2
        color: AppPalette.textPrimary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The custom builds' place when there is nothing to build yet: the title, why, and one button
// (create a code first, or look at the partner plans).
CustomBuildCard {
    id: root
    property string text: ""
    property string buttonLabel: ""
    property bool busy: false
    property var action: null
    Column {
        width: parent.width
        spacing: 12
        AppText { text: (Tr.revision, Tr.tr("invite.build.title")); size: 16; font.weight: Font.Bold; color: AppPalette.textPrimary }
        AppText { width: parent.width; text: root.text; size: 13; color: AppPalette.textSecondary; wrapMode: Text.Wrap }
        PrimaryButton {
            width: parent.width
            expand: true
            label: root.buttonLabel
            action: root.busy ? null : root.action
        }
    }
}

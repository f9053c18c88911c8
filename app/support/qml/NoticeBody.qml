import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support

// A notice's HTML body as selectable rich text in the notice style, "No data" for a body of
// white space. A tap on a link asks before the link opens outside the app.
Item {
    id: root
    property string content: ""
    implicitHeight: model.empty ? emptyText.implicitHeight : edit.implicitHeight

    NoticeBodyModel {
        id: model
        content: root.content
        bodyWidth: Math.floor(root.width)
        textPrimary: AppPalette.textPrimary
        textSecondary: AppPalette.textSecondary
        primary: AppPalette.primary
        primarySoft: AppPalette.primarySoft
        surfaceMuted: AppPalette.surfaceMuted
        surface: AppPalette.surface
        textScale: Typography.scale
    }
    AppText {
        id: emptyText
        visible: model.empty
        width: parent.width
        text: (Tr.revision, Tr.tr("common.empty"))
        color: AppPalette.textSecondary
        size: 14
        wrapMode: Text.Wrap
    }
    TextEdit {
        id: edit
        objectName: "noticeBodyText"
        visible: !model.empty
        width: parent.width
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: AppPalette.textPrimary
        selectionColor: AppPalette.alpha(AppPalette.primary, 0.3)
        selectedTextColor: AppPalette.textPrimary
        font.pixelSize: Math.round(14 * Typography.scale)
        text: model.html
        onLinkActivated: function(link) { model.openLink(link) }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }
}

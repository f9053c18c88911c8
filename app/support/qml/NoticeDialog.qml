import QtQuick
import QtQuick.Controls.Basic
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support

// One notice in full inside its dialog card: the title and date stay on top and the OK button
// at the bottom while a long body scrolls between them.
Item {
    id: root
    property QtObject sheet: null
    property real maxHeight: 600
    property var noticeId
    property string title: ""
    property string date: ""
    property string content: ""
    readonly property real fixedHeight: 20 + header.height + 16 + 1 + 16 + 16 + okButton.height + 20
    implicitHeight: fixedHeight + body.implicitHeight
    // Only a body taller than the card may have scrolls: asking the Flickable instead makes the
    // bar's gutter re-wrap the text that decided on the bar, and a short body keeps a bar.
    readonly property bool scrolls: implicitHeight > maxHeight + 0.5

    Column {
        id: header
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 4
        AppText {
            width: parent.width
            text: root.title
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.DemiBold
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
        AppText {
            visible: root.date !== ""
            text: root.date
            color: AppPalette.alpha(AppPalette.textSecondary, 0.7)
            size: 12
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.topMargin: 16
        width: parent.width
        height: 1
        color: AppPalette.primarySoft
    }
    Flickable {
        id: scroller
        objectName: "noticeScroller"
        anchors.top: divider.bottom
        anchors.topMargin: 16
        anchors.bottom: okButton.top
        anchors.bottomMargin: 16
        x: 20
        width: parent.width - 40
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: root.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        NoticeBody {
            id: body
            width: scroller.width - (root.scrolls ? 12 : 0)
            content: root.content
        }
    }
    PrimaryButton {
        id: okButton
        objectName: "noticeOk"
        x: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width - 40
        expand: true
        label: (Tr.revision, Tr.tr("common.ok"))
        action: function() { if (root.sheet) root.sheet.close(true) }
    }
}

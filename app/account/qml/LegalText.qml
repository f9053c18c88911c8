import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account

// One paragraph: prefix + "1", the terms link, prefix + "2", the privacy link, prefix + "3".
// The links open at once in the system browser.
AppText {
    id: root
    property string prefix: "legal.consent.body"
    property color linkColor: AppPalette.primary
    function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    function link(href, key) {
        return "<a href=\"" + href + "\" style=\"color:" + root.linkColor + "; font-weight:600; text-decoration:underline\">"
             + escaped(Tr.tr(key)) + "</a>"
    }
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: AppPalette.textSecondary
    size: 13
    lineHeight: 1.25
    text: (Tr.revision, escaped(Tr.tr(prefix + "1")) + link("terms", "legal.tos") + escaped(Tr.tr(prefix + "2"))
           + link("privacy", "legal.privacy") + escaped(Tr.tr(prefix + "3")))
    onLinkActivated: function(which) { AccountScreens.openLegalLink(which === "terms") }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}

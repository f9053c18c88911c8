import QtQuick
import Vosk 1.0
import Vosk.Shell

// The consent dialog's paragraph: the text around the two legal links, which open in the
// system's browser (web addresses only).
AppText {
    id: body
    objectName: "legalConsentBody"
    property string termsUrl: ""
    property string privacyUrl: ""

    function link(key, target) {
        return "<a href=\"" + target + "\" style=\"color:" + AppPalette.primary + ";font-weight:600;text-decoration:underline\">"
                + Tr.tr(key) + "</a>"
    }
    width: parent ? parent.width : 320
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: AppPalette.textSecondary
    size: 14
    lineHeight: 1.4
    text: (Tr.revision, Tr.tr("legal.consent.body1") + link("legal.tos", "terms") + Tr.tr("legal.consent.body2")
           + link("legal.privacy", "privacy") + Tr.tr("legal.consent.body3"))
    onLinkActivated: function(which) {
        var url = which === "terms" ? body.termsUrl : body.privacyUrl
        if (/^https?:\/\//i.test(url)) Qt.openUrlExternally(url)
        else AppToast.info(Tr.tr("profile.not_configured"))
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}

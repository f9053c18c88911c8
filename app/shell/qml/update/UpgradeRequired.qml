import QtQuick
import Vosk
import Vosk.Shell

// A forced update this build has no way to install: the boot cannot go on. The sheet cannot be
// dismissed; it offers a new check (closing with true) and the service's web site.
Column {
    id: root
    objectName: "upgradeRequired"
    property var info: ({})
    property string siteUrl: ""
    property QtObject upgrade: null
    property QtObject sheet: null
    readonly property real inner: width - 2 * padding

    padding: 20
    topPadding: 4
    spacing: 16

    AppText {
        objectName: "body"
        width: root.inner
        wrapMode: Text.Wrap
        text: (Tr.revision, Tr.tr("error.update_required"))
        color: AppPalette.textSecondary
        size: 14
    }
    Column {
        width: root.inner
        spacing: 4
        PrimaryButton {
            objectName: "retryButton"
            width: parent.width
            expand: true
            icon: Icons.refresh
            label: (Tr.revision, Tr.tr("common.retry"))
            action: function() { if (root.sheet) root.sheet.close(true) }
        }
        TextLinkButton {
            objectName: "siteLink"
            visible: root.siteUrl !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            label: (Tr.revision, Tr.tr("upgrade.officialWeb"))
            action: function() { root.upgrade.openLink(root.siteUrl) }
        }
    }
}

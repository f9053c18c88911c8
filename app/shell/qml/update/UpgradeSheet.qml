import QtQuick
import Vosk
import Vosk.Shell

// The update offer inside the bottom sheet (whose frame shows the title, the forced tag and,
// unless forced, the handle and the close icon): the two versions, the release notes, the
// download's progress or failure, and the ways to install.
Column {
    id: root
    objectName: "upgradeSheet"
    property var info: ({})
    property QtObject upgrade: null
    property QtObject sheet: null
    readonly property bool forced: !!info.forced
    readonly property var changelog: info.changelog || []
    readonly property var pans: info.pans || []
    readonly property bool downloading: !!upgrade && upgrade.downloading
    readonly property bool ready: !!upgrade && upgrade.ready
    readonly property bool failed: !!upgrade && upgrade.failed
    readonly property real inner: width - 2 * padding

    padding: 20
    topPadding: 4
    spacing: 16

    Row {
        objectName: "versions"
        spacing: 14
        Column {
            spacing: 2
            AppText { text: (Tr.revision, Tr.tr("upgrade.currentVersion")); color: AppPalette.textSecondary; size: 12 }
            AppText { text: "v" + (root.info.currentVersion || ""); color: AppPalette.textPrimary; size: 16 }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrowForward
            size: 18
            color: AppPalette.textSecondary
        }
        Column {
            spacing: 2
            AppText { text: (Tr.revision, Tr.tr("upgrade.latestVersion")); color: AppPalette.textSecondary; size: 12 }
            AppText { text: "v" + (root.info.latestVersion || ""); color: AppPalette.primary; size: 16; font.weight: Font.Bold }
        }
    }

    Column {
        objectName: "changelog"
        visible: root.changelog.length > 0
        width: root.inner
        spacing: 8
        AppText {
            text: (Tr.revision, Tr.tr("upgrade.changelog"))
            color: AppPalette.textPrimary
            size: 14
            font.weight: Font.DemiBold
        }
        Rectangle {
            width: parent.width
            height: Math.min(200, lines.implicitHeight + 24)
            radius: 12
            color: AppPalette.surfaceMuted
            Flickable {
                id: notes
                anchors.fill: parent
                anchors.margins: 12
                contentHeight: lines.implicitHeight
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: lines
                    width: notes.width
                    spacing: 6
                    Repeater {
                        model: root.changelog
                        AppText {
                            width: lines.width
                            wrapMode: Text.Wrap
                            text: "• " + modelData.text
                            color: modelData.highlight ? AppPalette.primary : AppPalette.textPrimary
                            font.weight: modelData.highlight ? Font.Bold : Font.Normal
                            size: 13
                        }
                    }
                }
            }
        }
    }

    Column {
        objectName: "progressArea"
        visible: root.downloading
        width: root.inner
        spacing: 8
        Item {
            width: parent.width
            height: label.implicitHeight
            AppText {
                id: label
                text: (Tr.revision, Tr.tr("upgrade.downloading"))
                color: AppPalette.textSecondary
                size: 13
            }
            AppText {
                objectName: "percent"
                anchors.right: parent.right
                text: Math.round((root.upgrade ? root.upgrade.progress : 0) * 100) + "%"
                color: AppPalette.textPrimary
                size: 13
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: AppPalette.primarySoft
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, root.upgrade ? root.upgrade.progress : 0))
                height: parent.height
                radius: 3
                color: AppPalette.primary
            }
        }
    }

    Rectangle {
        objectName: "errorBox"
        visible: !root.downloading && root.failed
        width: root.inner
        height: errorText.implicitHeight + 24
        radius: 12
        color: AppPalette.alpha(AppPalette.danger, 0.1)
        Icon {
            id: errorIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.errorOutline
            size: 18
            color: AppPalette.danger
        }
        AppText {
            id: errorText
            anchors.left: errorIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: (Tr.revision, root.upgrade && root.upgrade.errorKey !== "" ? Tr.tr(root.upgrade.errorKey) : "")
            color: AppPalette.danger
            size: 13
        }
    }

    Column {
        width: root.inner
        spacing: 4
        PrimaryButton {
            objectName: "mainButton"
            visible: !!root.info.hasDirect
            width: parent.width
            expand: true
            icon: root.ready ? "" : Icons.systemUpdate
            label: (Tr.revision, root.downloading ? Tr.tr("upgrade.downloading")
                                                  : root.ready ? Tr.tr("upgrade.openInstall") : Tr.tr("upgrade.downloadInstall"))
            busy: root.downloading
            action: function() { root.upgrade.pressMain() }
        }
        Repeater {
            model: root.pans
            TextLinkButton {
                objectName: "panLink"
                anchors.horizontalCenter: parent.horizontalCenter
                label: (Tr.revision, Tr.tr("upgrade.panDownload"))
                action: function() { root.upgrade.openLink(modelData) }
            }
        }
        TextLinkButton {
            objectName: "officialLink"
            visible: (root.info.officialWeb || "") !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            label: (Tr.revision, Tr.tr("upgrade.officialWeb"))
            action: function() { root.upgrade.openLink(root.info.officialWeb) }
        }
        TextLinkButton {
            objectName: "laterButton"
            visible: !root.forced
            anchors.horizontalCenter: parent.horizontalCenter
            muted: true
            label: (Tr.revision, Tr.tr("upgrade.later"))
            action: function() { if (root.sheet) root.sheet.close() }
        }
    }
}

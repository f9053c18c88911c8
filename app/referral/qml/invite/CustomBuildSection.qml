import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "../common"
import "../common/ReferralIcons.js" as RI

// Ordering custom client builds with an invitation code built in: the platforms with their
// state, the iOS note, and the order button (or why nothing can be ordered).
CustomBuildCard {
    id: root
    property QtObject builds
    property var codes: []
    readonly property var rows: builds ? (Tr.revision, builds.rows) : []
    readonly property string selectedCodeText: {
        for (var i = 0; i < codes.length; ++i) if (codes[i].id === builds.selectedCode) return codes[i].code
        return ""
    }

    component PlatformRow: Rectangle {
        id: row
        property var info: ({})
        property string glyph: ""
        property string title: ""
        property string sub: ""
        property bool tappable: true
        width: parent ? parent.width : 300
        height: Math.max(56, texts.implicitHeight + 16)
        radius: 12
        color: info.selected ? AppPalette.alpha(AppPalette.primary, 0.06) : "transparent"
        Rectangle {
            id: tile
            width: 36
            height: 36
            radius: 10
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            color: AppPalette.surfaceMuted
            Icon { anchors.centerIn: parent; icon: row.glyph; size: 20; color: AppPalette.textPrimary }
        }
        Column {
            id: texts
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText { width: parent.width; text: row.title; size: 14; font.weight: Font.DemiBold; color: AppPalette.textPrimary; elide: Text.ElideRight }
            AppText { visible: text !== ""; width: parent.width; text: row.sub; size: 12; color: AppPalette.textSecondary; wrapMode: Text.Wrap }
        }
        MouseArea {
            anchors.fill: parent
            enabled: row.tappable
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (row.info.selectable) root.builds.togglePlatform(row.info.platform)
                else ReferralScreens.openDownloads(root.builds.downloadsFor(row.info.platform, false))
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Pill {
                visible: row.info.state === "download"
                icon: RI.download
                text: (Tr.revision, Tr.tr("invite.build.download"))
                tone: AppPalette.success
                anchors.verticalCenter: parent.verticalCenter
            }
            Pill {
                visible: row.info.state === "building"
                spinner: true
                text: (Tr.revision, Tr.tr("invite.build.status.building"))
                tone: AppPalette.info
                anchors.verticalCenter: parent.verticalCenter
            }
            IconCircleButton {
                visible: row.info.state !== "download" && row.info.state !== "building" && (row.info.olderDownloads || false)
                icon: RI.download
                iconColor: AppPalette.primary
                action: function() { ReferralScreens.openDownloads(root.builds.downloadsFor(row.info.platform, true)) }
                anchors.verticalCenter: parent.verticalCenter
            }
            Pill {
                visible: row.info.state === "failed"
                text: (Tr.revision, Tr.tr("invite.build.status.failed"))
                tone: AppPalette.danger
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                visible: row.info.state === "select"
                icon: row.info.selected ? RI.checkCircle : RI.circle
                size: 22
                color: row.info.selected ? AppPalette.primary : AppPalette.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Column {
        width: parent.width
        spacing: 12
        Item {
            width: parent.width
            height: 32
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Icon { icon: RI.rocket; size: 20; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText { text: (Tr.revision, Tr.tr("invite.build.title")); size: 16; font.weight: Font.Bold; color: AppPalette.textPrimary; anchors.verticalCenter: parent.verticalCenter }
            }
            Rectangle {
                visible: root.codes.length > 1
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                width: pickerRow.implicitWidth + 20
                radius: 14
                color: AppPalette.surfaceMuted
                Row {
                    id: pickerRow
                    anchors.centerIn: parent
                    spacing: 4
                    AppText { text: root.selectedCodeText; size: 12; font.weight: Font.Bold; font.letterSpacing: 0.6; color: AppPalette.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                    Icon { visible: !root.builds.codeLocked; icon: RI.unfold; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.builds.codeLocked
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: ReferralScreens.openCodePicker(root.builds, root.codes)
                }
            }
        }
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("invite.build.subtitle"))
            size: 13
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
        }
        LoadingSpinner {
            visible: root.builds.loading && !root.builds.hasStatus
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Column {
            visible: root.builds.hasStatus
            width: parent.width
            spacing: 4
            Repeater {
                model: root.rows
                PlatformRow {
                    info: modelData
                    glyph: RI.platformGlyph(modelData.platform)
                    title: modelData.title
                    sub: modelData.version !== "" ? "v" + modelData.version : ""
                }
            }
            PlatformRow {
                info: ({})
                glyph: RI.apple
                title: "iOS"
                sub: (Tr.revision, Tr.tr("invite.build.iosHint"))
                tappable: false
            }
        }
        AppText {
            visible: root.builds.hasStatus && root.builds.runningHint
            width: parent.width
            text: (Tr.revision, Tr.tr("invite.build.etaHint"))
            size: 12
            color: AppPalette.textSecondary
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            visible: root.builds.hasStatus
            width: parent.width
            expand: true
            busy: root.builds.action === "trigger" && root.builds.triggering
            label: root.builds.action === "maintenance" ? (Tr.revision, Tr.tr("invite.build.maintenance"))
                 : root.builds.action === "allBuilt" ? (Tr.revision, Tr.tr("invite.build.allBuilt"))
                 : root.builds.action === "updateRequired" ? (Tr.revision, Tr.tr("invite.build.updateRequired"))
                 : (Tr.revision, Tr.tr("invite.build.trigger"))
            action: root.builds.action === "trigger" && root.builds.selectedPlatforms.length > 0 && !root.builds.triggering
                    ? function() { root.builds.triggerNow() } : null
        }
    }
}

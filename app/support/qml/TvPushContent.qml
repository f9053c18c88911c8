import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI

// The TV screen's content, in the home tab's sheet and on "/tv-push": the lost-pairing view,
// the paired view or the pairing form, as the pairing's state says.
Item {
    id: root
    property QtObject view: SupportScreens.tvPush(root)
    property QtObject form: SupportScreens.tvPairForm(root)
    readonly property QtObject tv: view ? view.controller : null
    readonly property string mode: !tv ? "form" : tv.lostPairing ? "lost" : tv.paired ? (tv.reachable ? "paired" : "unreachable") : "form"
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 16

        // The pairing form.
        TvPairSheet {
            visible: root.mode === "form"
            width: parent.width
            form: root.form
        }

        // The TV dropped the pairing.
        Column {
            visible: root.mode === "lost"
            width: parent.width
            spacing: 12
            Item { width: 1; height: 8 }
            Icon { anchors.horizontalCenter: parent.horizontalCenter; icon: SI.linkOff; size: 48; color: AppPalette.warning }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("tv_push.lost_pairing_title"))
                color: AppPalette.textPrimary
                size: 17
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("tv_push.lost_pairing_desc"))
                color: AppPalette.textSecondary
                size: 14
                wrapMode: Text.Wrap
            }
            PrimaryButton {
                objectName: "tvRepairLost"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr("tv_push.reconnect_tv"))
                action: function() { root.tv.forgetLostPairing() }
            }
        }

        // Paired, the TV out of reach.
        Column {
            visible: root.mode === "unreachable"
            width: parent.width
            spacing: 14
            TvStatusCard { width: parent.width; reachable: false }
            Icon { anchors.horizontalCenter: parent.horizontalCenter; icon: SI.tvOff; size: 44; color: AppPalette.alpha(AppPalette.textSecondary, 0.45) }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (Tr.revision, Tr.tr("tv_push.unreachable_desc"))
                color: AppPalette.textSecondary
                size: 14
                wrapMode: Text.Wrap
            }
            PrimaryButton {
                objectName: "tvRepair"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr("tv_push.repair"))
                action: function() { root.tv.unpairTv(false) }
            }
        }

        // Paired and reachable: the state, the regions or one region's nodes, "Disconnect".
        Column {
            visible: root.mode === "paired"
            width: parent.width
            spacing: 14
            TvStatusCard {
                width: parent.width
                reachable: true
                vpnLine: root.view ? root.view.vpnLine : ""
                vpnConnected: root.view ? root.view.tvConnected : false
            }
            Item {
                width: parent.width
                height: 28
                readonly property bool inRegion: root.view && root.view.selectedRegion !== ""
                Row {
                    visible: parent.inRegion
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Item {
                        width: backLink.width
                        height: backLink.height
                        anchors.verticalCenter: parent.verticalCenter
                        Row {
                            id: backLink
                            spacing: 2
                            Icon { icon: SI.chevronLeft; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                            AppText { text: (Tr.revision, Tr.tr("tv_push.all_regions")); color: AppPalette.primary; size: 13; anchors.verticalCenter: parent.verticalCenter }
                        }
                        MouseArea {
                            objectName: "tvAllRegions"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.view.clearRegion()
                        }
                    }
                    CountryFlagImage {
                        width: 24
                        height: 18
                        radius: 3
                        anchors.verticalCenter: parent.verticalCenter
                        code: root.view ? root.view.selectedRegion : ""
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.view ? root.view.regionLabel : ""
                        color: AppPalette.textPrimary
                        size: 15
                        font.weight: Font.DemiBold
                    }
                }
                AppText {
                    visible: !parent.inRegion
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr("tv_push.select_region"))
                    color: AppPalette.textPrimary
                    size: 15
                    font.weight: Font.DemiBold
                }
            }
            TvGrids {
                width: parent.width
                view: root.view
            }
            SecondaryButton {
                objectName: "tvDisconnect"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr("tv_push.disconnect_tv"))
                action: function() { root.view.confirmUnpair() }
            }
        }
    }
}

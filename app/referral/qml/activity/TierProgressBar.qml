import QtQuick
import Vosk.Shell
import "../common/ReferralIcons.js" as RI

// The invitation tiers on one track: the fill up to the user's share of the largest tier, and
// a marker per tier at its share (filled once achieved, in success once granted).
Item {
    id: root
    property var bar: ({})
    readonly property var markers: bar.markers || []
    visible: markers.length > 0
    width: parent ? parent.width : 300
    height: markers.length > 0 ? 40 : 0

    Rectangle {
        x: 12
        y: 17
        width: root.width - 24
        height: 6
        radius: 3
        color: AppPalette.surfaceMuted
        Rectangle {
            width: (root.bar.progress || 0) * (root.width - 24)
            height: parent.height
            radius: 3
            color: AppPalette.primary
        }
    }
    Repeater {
        model: root.markers
        Rectangle {
            x: modelData.share * (root.width - 24)
            y: 8
            width: 24
            height: 24
            radius: 12
            color: modelData.achieved ? (modelData.granted ? AppPalette.success : AppPalette.primary) : AppPalette.surface
            border.width: modelData.achieved ? 0 : 1
            border.color: AppPalette.primarySoft
            Icon {
                visible: modelData.achieved
                anchors.centerIn: parent
                icon: RI.check
                size: 16
                color: "white"
            }
            AppText {
                visible: !modelData.achieved
                anchors.centerIn: parent
                text: String(modelData.count)
                size: 11
                font.weight: Font.Bold
                color: AppPalette.textSecondary
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// A country's header row: its flag, name, the selected node when it is in this country, the node
// count and the arrow. Closed countries join into one rounded list; the open one stands apart.
Item {
    id: root
    property string code: ""
    property int nodeCount: 0
    property bool open: false
    property bool firstGroup: false
    property bool lastGroup: false
    property bool prevOpen: false
    property bool nextOpen: false
    property string selectedName: ""
    property bool animate: true
    signal toggled()

    readonly property real topGap: !firstGroup && (open || prevOpen) ? 4 : 0
    readonly property real bottomGap: !open && !lastGroup && nextOpen ? 4 : 0
    implicitHeight: topGap + body.height + bottomGap

    CardSegment {
        id: body
        y: root.topGap
        width: parent.width
        height: 18 + Math.max(24, labels.implicitHeight) + 18
        color: AppPalette.surface
        roundTop: root.open || root.prevOpen || root.firstGroup
        roundBottom: !root.open && (root.nextOpen || root.lastGroup)
    }
    Rectangle {
        visible: !root.firstGroup && !root.open && !root.prevOpen
        y: root.topGap
        x: 12
        width: parent.width - 24
        height: 1
        color: AppPalette.primarySoft
    }
    Item {
        id: content
        x: 12
        y: root.topGap + 18
        width: parent.width - 22
        height: body.height - 36
        CountryFlagImage {
            id: flag
            code: root.code
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: labels
            anchors.left: flag.right
            anchors.leftMargin: 10
            anchors.right: badge.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppText {
                width: parent.width
                text: (Tr.revision, NodeFormat.country(root.code))
                color: AppPalette.textPrimary
                size: 17
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                visible: root.selectedName !== ""
                width: parent.width
                spacing: 2
                PulsingDot {
                    visible: parent.visible
                    color: AppPalette.connectedGreen
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppText {
                    width: parent.width - 20.2
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.selectedName
                    color: AppPalette.connectedGreen
                    size: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Rectangle {
            id: badge
            anchors.right: arrow.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: badgeRow.implicitWidth + 16
            height: badgeRow.implicitHeight + 8
            radius: 8
            color: AppPalette.surfaceMuted
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                Icon { icon: Icons.dns; size: 12; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.nodeCount
                    color: AppPalette.textSecondary
                    size: 12
                    font.bold: true
                }
            }
        }
        Icon {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.expandMore
            size: 22
            color: AppPalette.textSecondary
            rotation: root.open ? 180 : 0
            Behavior on rotation {
                enabled: root.animate
                NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] }
            }
        }
    }
    MouseArea {
        y: root.topGap
        width: parent.width
        height: body.height
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }
}

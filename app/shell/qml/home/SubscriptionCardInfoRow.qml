import QtQuick
import Vosk.Shell

// An icon, "label value" on a scrolling line (label regular in textSecondary, value semibold)
// and an info mark with the hint as its tooltip. As narrow as its content and centred while
// the line fits; once it overflows it takes the whole width and the line scrolls.
Item {
    id: root
    property string icon: ""
    property string label: ""
    property string value: ""
    property color valueColor: AppPalette.textPrimary
    property string hint: ""
    property bool overflow: false

    readonly property real chrome: 16 + 4 + 4 + 14
    readonly property real lineNeed: measure.implicitWidth

    implicitHeight: 24
    AppText {
        id: measure
        visible: false
        size: 13
        textFormat: Text.StyledText
        text: "<b>" + root.label + " " + root.value + "</b>"
    }
    Row {
        id: row
        height: parent.height
        spacing: 4
        width: root.overflow ? root.width : Math.min(root.width, root.chrome + root.lineNeed)
        x: (root.width - width) / 2
        Icon { icon: root.icon; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        MarqueeLine {
            id: line
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - root.chrome
            text: root.label + " " + root.value
            headLength: root.label.length + 1
            headColor: AppPalette.textSecondary
            headWeight: Font.Normal
            tailColor: root.valueColor
            tailWeight: Font.DemiBold
            onOverflowReported: function(o) { root.overflow = o }
        }
        Icon {
            id: info
            objectName: "infoMark"
            icon: Icons.infoOutline
            size: 14
            color: AppPalette.textSecondary
            opacity: 0.5
            anchors.verticalCenter: parent.verticalCenter
            MouseArea {
                id: infoMouse
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                // Hovering shows the hint after the tooltip's delay, a tap at once.
                onContainsMouseChanged: {
                    if (containsMouse) { tip.delay = 500; tip.open() } else tip.close()
                }
                onClicked: { tip.close(); tip.delay = 0; tip.open() }
            }
            AppToolTip {
                id: tip
                objectName: "infoTip"
                text: root.hint
            }
        }
    }
}

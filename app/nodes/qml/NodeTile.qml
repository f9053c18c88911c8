import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// One node of the open country: its name (a rocket for an optimized copy, PRO for premium), the
// measured speed and latency, the speed-test and ping buttons and the selection mark. The whole
// tile selects the node.
Item {
    id: root
    property string name: ""
    property bool optimized: false
    property bool premium: false
    property bool sealed: true
    property int latency: -1
    property bool failed: false
    property bool unreachable: false
    property bool selected: false
    property bool pinging: false
    property bool speedTesting: false
    property real speed: 0
    signal tapped()
    signal pingTapped()
    signal speedTestTapped()

    readonly property bool dimmed: failed || unreachable
    implicitHeight: 4 + frame.height + 4

    CardSegment {
        anchors.fill: parent
        color: AppPalette.surface
    }
    Rectangle {
        id: frame
        x: 12
        y: 4
        width: parent.width - 24
        height: Math.max(40, texts.implicitHeight) + 12
        radius: 10
        color: mouse.pressed ? AppPalette.alpha(AppPalette.primary, 0.05) : "transparent"
        border.width: root.selected ? 1.0 : 0.8
        border.color: root.selected ? AppPalette.primary : AppPalette.primarySoft
        MouseArea {
            id: mouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.tapped()
        }
        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Row {
                width: parent.width
                spacing: 4
                AppText {
                    id: nameText
                    width: Math.min(implicitWidth, parent.width - (rocket.visible ? 20 : 0) - (pro.visible ? pro.width + 6 : 0))
                    text: root.name
                    color: root.dimmed ? AppPalette.alpha(AppPalette.textSecondary, 0.5) : AppPalette.textPrimary
                    size: 14
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Icon {
                    id: rocket
                    visible: root.optimized
                    icon: Icons.rocket
                    size: 16
                    color: AppPalette.primary
                    anchors.verticalCenter: nameText.verticalCenter
                }
                Item {
                    visible: pro.visible
                    width: 2
                    height: 1
                }
                Rectangle {
                    id: pro
                    visible: root.premium
                    anchors.verticalCenter: nameText.verticalCenter
                    width: proText.implicitWidth + 12
                    height: proText.implicitHeight + 2
                    radius: 4
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppPalette.brandAccent }
                        GradientStop { position: 0.5; color: AppPalette.brandPrimary }
                        GradientStop { position: 1; color: AppPalette.brandInfo }
                    }
                    AppText {
                        id: proText
                        anchors.centerIn: parent
                        text: "PRO"
                        color: "white"
                        size: 10
                        font.bold: true
                        font.letterSpacing: 0.8
                    }
                }
            }
            AppText {
                visible: root.unreachable
                width: parent.width
                text: (Tr.revision, Tr.tr("nodes.network_unreachable"))
                color: AppPalette.alpha(AppPalette.textSecondary, 0.6)
                size: 12
                elide: Text.ElideRight
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            SpeedChip {
                speed: root.speed
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { visible: root.speed > 0; width: 4; height: 1 }
            LatencyBadge {
                latencyMs: root.latency >= 0 ? root.latency : null
                maintenance: root.failed
                anchors.verticalCenter: parent.verticalCenter
            }
            ProbeButton {
                objectName: "speedTestButton"
                icon: Icons.speed
                busy: root.speedTesting
                probeEnabled: root.sealed
                onTapped: root.speedTestTapped()
            }
            ProbeButton {
                objectName: "pingButton"
                icon: Icons.bolt
                busy: root.pinging
                probeEnabled: root.sealed
                onTapped: root.pingTapped()
            }
            SelectionMark {
                selected: root.selected
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}

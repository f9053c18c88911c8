import QtQuick
import Vosk.Shell.Core
import Vosk

// Shows the "network.offline" strip above the content while the network monitor reports
// offline; without a monitor the content is shown unchanged. The content reads `topInset`
// (0 while the banner takes the safe area).
Item {
    id: root
    property QtObject monitor: null          // any object with a bool `offline`
    property real safeAreaTop: 0
    default property alias content: holder.data
    readonly property bool offline: monitor !== null && monitor.offline === true
    readonly property real topInset: offline ? 0 : safeAreaTop

    Rectangle {
        id: strip
        width: parent.width
        height: root.offline ? row.implicitHeight + root.safeAreaTop + 12 : 0
        visible: root.offline
        color: AppPalette.background
        Row {
            id: row
            spacing: 8
            anchors.horizontalCenter: parent.horizontalCenter
            y: root.safeAreaTop + 6
            Icon { icon: Icons.wifiOff; size: 16; color: AppPalette.danger; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: (Tr.revision, Tr.tr("network.offline"))
                color: AppPalette.danger
                font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Item {
        id: holder
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}

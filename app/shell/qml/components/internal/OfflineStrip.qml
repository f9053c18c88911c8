import QtQuick
import Vosk.Shell.Core
import Vosk
import ".."

// The offline banner's strip: the notice above the content while the network is down.
Rectangle {
    property real safeAreaTop: 0
    height: row.implicitHeight + safeAreaTop + 12
    color: AppPalette.background
    Row {
        id: row
        spacing: 8
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.safeAreaTop + 6
        Icon { icon: Icons.wifiOff; size: 16; color: AppPalette.danger; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr("network.offline"))
            color: AppPalette.danger
            size: 13
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

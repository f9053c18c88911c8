import QtQuick
import Vosk 1.0
import Vosk.Shell

// Stands in for the application root until its routes land: the brand on the app's background.
Rectangle {
    anchors.fill: parent
    color: AppPalette.background

    Column {
        anchors.centerIn: parent
        spacing: 16

        AppLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 96
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (Tr.revision, Tr.tr("brand.wordmark"))
            color: AppPalette.textPrimary
            font.pixelSize: 20
            font.weight: Font.DemiBold
            // A wordmark needs no shaping: it spares loading the CJK font's layout tables.
            font.preferShaping: false
        }
    }
}

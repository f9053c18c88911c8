import QtQuick
import Vosk 1.0

// Stands in for the application root until its routes land: the brand on the app's background.
Rectangle {
    anchors.fill: parent
    color: "#F5F7FA"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (Tr.revision, Tr.tr("brand.wordmark"))
            color: "#1A1F2B"
            font.pixelSize: 28
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (Tr.revision, Tr.tr("boot.initializing"))
            color: "#5F6B7A"
            font.pixelSize: 14
        }
    }
}

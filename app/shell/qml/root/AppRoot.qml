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
        // The wordmark as artwork: the start screen needs no font to show the brand.
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "image://brand/wordmark/" + Tr.locale + "/" + String(AppPalette.textPrimary).replace("#", "")
            sourceSize.height: 32
            Accessible.role: Accessible.StaticText
            Accessible.name: (Tr.revision, Tr.tr("brand.wordmark"))
        }
    }
}

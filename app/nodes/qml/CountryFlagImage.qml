import QtQuick
import Vosk.Shell

// A country's flag in a 32 × 24 frame: the country's two-letter code until a flag image set
// ships; the globe for codes that name no country.
Rectangle {
    id: root
    property string code: ""
    readonly property string upper: code.toUpperCase()
    readonly property bool known: /^[A-Z]{2}$/.test(upper) && upper !== "XX"
    implicitWidth: 32
    implicitHeight: 24
    radius: 6
    color: AppPalette.surfaceMuted
    border.width: 0.5
    border.color: AppPalette.primarySoft
    AppText {
        visible: root.known
        anchors.centerIn: parent
        text: root.upper
        color: AppPalette.primary
        size: 11
        font.bold: true
        font.letterSpacing: 0.5
    }
    Icon {
        visible: !root.known
        anchors.centerIn: parent
        icon: Icons.globe
        size: 16
        color: AppPalette.textSecondary
    }
}

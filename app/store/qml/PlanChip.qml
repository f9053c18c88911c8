import QtQuick
import Vosk
import Vosk.Shell

// A fact of a closed plan card (traffic, lowest price, membership rates) as a small pill.
Rectangle {
    id: root
    property string text: ""
    property color tone: AppPalette.textSecondary
    width: label.implicitWidth + 16
    height: 22
    radius: 11
    color: AppPalette.alpha(tone, 0.10)
    AppText {
        id: label
        anchors.centerIn: parent
        text: root.text
        size: 11
        font.weight: Font.Medium
        color: root.tone
    }
}

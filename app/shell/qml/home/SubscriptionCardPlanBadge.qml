import QtQuick
import Vosk.Shell

// The plan's name on a rounded tag of its colour at 12 %: semibold, at most two lines.
Rectangle {
    id: root
    property string text: ""
    property color tint: AppPalette.primary
    property real maxWidth: 240
    property real pixelSize: 13

    width: Math.min(label.implicitWidth, maxWidth - 2 * 8) + 2 * 8
    height: label.height + 2 * 4
    radius: 6
    color: AppPalette.alpha(tint, 0.12)
    AppText {
        id: label
        x: 8
        y: 4
        width: root.width - 16
        text: root.text
        color: root.tint
        size: root.pixelSize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}

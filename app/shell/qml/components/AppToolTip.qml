import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The themed tooltip: a surface box with a thin primarySoft border; shown after 500 ms, kept 3 s.
ToolTip {
    id: tip
    delay: 500
    timeout: 3000
    padding: 0
    contentItem: Text {
        text: tip.text
        color: AppPalette.textSecondary
        font.pixelSize: 12
        lineHeight: 1.3
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
    }
    background: Rectangle {
        color: AppPalette.surface
        radius: 8
        border.width: 0.8
        border.color: AppPalette.primarySoft
    }
}

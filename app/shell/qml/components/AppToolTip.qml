import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The themed tooltip: a surface box with a thin primarySoft border and a soft shadow, kept
// 16 px from the window's sides; shown after 500 ms, kept 3 s.
ToolTip {
    id: tip
    delay: 500
    timeout: 3000
    padding: 0
    leftMargin: 16
    rightMargin: 16
    contentItem: AppText {
        text: tip.text
        color: AppPalette.textSecondary
        size: 12
        lineHeight: 1.3
        wrapMode: Text.Wrap  // a tip wider than the window between its margins wraps
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
    }
    background: Item {
        SoftShadow {
            anchors.fill: box
            anchors.margins: -padding
            color: Qt.rgba(0, 0, 0, 0.08)
            radius: 8
            blur: 8
            offsetY: 2
        }
        Rectangle {
            id: box
            objectName: "tooltipBox"
            anchors.fill: parent
            color: AppPalette.surface
            radius: 8
            border.width: 0.8
            border.color: AppPalette.primarySoft
        }
    }
}

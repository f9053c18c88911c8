import QtQuick
import Vosk.Shell.Core

// A 2 px indeterminate bar in primary across the top, cross-faded in and out over 180 ms.
Item {
    id: root
    property bool active: false
    implicitHeight: 2
    height: 2
    clip: true
    opacity: active ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Rectangle {
        id: bar
        height: 2
        width: root.width * 0.35
        color: AppPalette.primary
        NumberAnimation on x {
            from: -bar.width
            to: root.width
            duration: 1200
            loops: Animation.Infinite
            running: root.opacity > 0 && Showing.shown
        }
    }
}

import QtQuick
import Vosk.Shell

// The card's placeholder while the first load runs, in the shape of the active form.
AppCard {
    id: root
    property real shimmer: 0
    SequentialAnimation on shimmer {
        running: Showing.shown
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1200; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 1200; easing.type: Easing.InOutQuad }
    }
    readonly property color blockColor: AppPalette.mix(AppPalette.surfaceMuted, AppPalette.primarySoft, shimmer)

    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: 18
            Rectangle { width: 80; height: 18; radius: 6; color: root.blockColor }
            Rectangle { anchors.right: parent.right; width: 48; height: 16; radius: 6; color: root.blockColor }
        }
        Rectangle { width: 140; height: 22; radius: 6; color: root.blockColor }
        Rectangle { width: parent.width; height: 6; radius: 3; color: root.blockColor }
        Rectangle { width: parent.width; height: 14; radius: 6; color: root.blockColor }
    }
}

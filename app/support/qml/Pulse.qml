import QtQuick
import QtQuick.Window

// A value that goes from 0 to 1 and back for as long as `active` holds and its item is shown in
// a window on screen: nothing ticks while the window is hidden in the tray or minimised.
QtObject {
    id: root
    property Item item: null
    property bool active: true
    property int period: 1600
    property real value: 0
    readonly property bool shown: item !== null && item.visible && item.Window.window !== null
                                  && item.Window.window.visibility !== Window.Hidden
                                  && item.Window.window.visibility !== Window.Minimized
    property SequentialAnimation animation: SequentialAnimation {
        running: root.active && root.shown
        loops: Animation.Infinite
        onRunningChanged: if (!running) root.value = 0
        NumberAnimation { target: root; property: "value"; from: 0; to: 1; duration: root.period / 2; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "value"; from: 1; to: 0; duration: root.period / 2; easing.type: Easing.InOutQuad }
    }
}

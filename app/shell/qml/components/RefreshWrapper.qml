import QtQuick
import Vosk.Shell.Core

// Pull-to-refresh around a Flickable (`flickable`): pulling 40 px past the top runs
// `refreshAction` (may return a promise) at most once per 60 s; a failed refresh re-arms at once.
Item {
    id: root
    property Flickable flickable: null
    property var refreshAction: null
    property alias minIntervalMs: controller.minIntervalMs
    readonly property bool refreshing: controller.refreshing
    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0

    RefreshWrapperController { id: controller }
    Connections {
        target: root.flickable
        function onDraggingChanged() {
            if (!root.flickable.dragging && root.pull >= 40 && !controller.refreshing)
                controller.refresh(function() { return root.refreshAction ? root.refreshAction() : undefined })
        }
    }
    Rectangle {
        z: 5
        width: 32
        height: 32
        radius: 16
        color: AppPalette.surface
        visible: root.pull > 4 || controller.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: controller.refreshing ? 40 - 16 : Math.min(root.pull, 56) - 32
        ArcSpinner {
            anchors.centerIn: parent
            width: 20
            height: 20
            color: AppPalette.primary
            strokeWidth: 2.5
            span: controller.refreshing ? 270 : Math.min(300, root.pull / 40 * 270)
            RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: controller.refreshing && Showing.shown }
        }
    }
}

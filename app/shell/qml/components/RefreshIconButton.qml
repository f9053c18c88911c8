import QtQuick
import Vosk.Shell.Core
import Vosk

// The header refresh icon (44 px): spins while its refresh runs; taps during a refresh or
// within 60 s of the last accepted one are ignored; a failure re-arms it at once.
Item {
    id: root
    property var refreshAction: null     // may return a promise
    property alias minIntervalMs: controller.minIntervalMs
    readonly property bool refreshing: controller.refreshing
    implicitWidth: 44
    implicitHeight: 44

    RefreshIconButtonController { id: controller }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.textPrimary
        opacity: mouse.pressed ? 0.08 : (mouse.containsMouse ? 0.04 : 0)
    }
    Icon {
        id: glyph
        anchors.centerIn: parent
        icon: Icons.refresh
        size: 22
        color: AppPalette.textPrimary
        RotationAnimator on rotation {
            id: spin
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: controller.refreshing && Showing.shown
            onRunningChanged: if (!running) glyph.rotation = 0
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: controller.tap(function() { return root.refreshAction ? root.refreshAction() : undefined })
    }
    LazyToolTip {
        shown: mouse.containsMouse
        text: (Tr.revision, Tr.tr("home.refresh"))
    }
}

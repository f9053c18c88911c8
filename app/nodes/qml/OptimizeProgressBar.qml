import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// The optimizer's progress under an optimizing country: a 3 px bar (moving while it cannot
// tell how far it is) and the phase line. Nothing at all while idle.
Column {
    id: root
    property var progress: ({})
    readonly property string line: (Tr.revision, NodeFormat.optimizeLine(progress || {}))
    readonly property real fill: NodeFormat.optimizeFill(progress || {})
    visible: line !== ""
    spacing: 4

    Rectangle {
        id: track
        width: parent.width
        height: 3
        radius: 2
        clip: true
        color: AppPalette.alpha(AppPalette.primary, 0.10)
        Rectangle {
            visible: root.fill > 0
            height: parent.height
            radius: 2
            width: parent.width * root.fill
            color: AppPalette.primary
            Behavior on width { NumberAnimation { duration: 200 } }
        }
        Rectangle {
            id: runner
            visible: root.fill <= 0
            height: parent.height
            radius: 2
            width: parent.width * 0.3
            color: AppPalette.primary
            NumberAnimation on x {
                running: runner.Showing.shown
                loops: Animation.Infinite
                from: -track.width * 0.3
                to: track.width
                duration: 1200
            }
        }
    }
    AppText {
        width: parent.width
        text: root.line
        color: AppPalette.textSecondary
        size: 12
        elide: Text.ElideRight
    }
}

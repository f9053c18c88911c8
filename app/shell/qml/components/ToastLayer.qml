import QtQuick
import Vosk.Shell.Core

// The toast layer of the frame's overlay: one view per toast entry, so a replaced toast goes
// at once while its successor builds fresh.
Item {
    id: root
    property real bottomSafeArea: 0
    property real keyboardInset: 0
    anchors.fill: parent
    enabled: false
    Repeater {
        model: AppToast.current ? [AppToast.current] : []
        AppToastView {
            entry: modelData
            bottomSafeArea: root.bottomSafeArea
            keyboardInset: root.keyboardInset
        }
    }
}

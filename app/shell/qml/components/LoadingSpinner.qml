import QtQuick
import Vosk.Shell.Core

// A centred 20 × 20 ring in primary.
Item {
    implicitWidth: 20
    implicitHeight: 20
    ArcSpinner {
        anchors.centerIn: parent
        width: 20
        height: 20
        color: AppPalette.primary
        strokeWidth: 2.4
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: Showing.shown }
    }
}

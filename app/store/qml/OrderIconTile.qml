import QtQuick
import Vosk
import Vosk.Shell

// The leading icon of an order: its plan's icon on a tint of the plan's gradient, or the plain
// icon of its kind.
Rectangle {
    id: root
    property string icon: ""
    property bool planTint: false
    property color tint: AppPalette.primary
    property real side: 44
    width: side
    height: side
    radius: 12
    color: planTint ? AppPalette.alpha(tint, 0.18) : AppPalette.surfaceMuted
    Icon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.side * 0.5
        color: root.planTint ? root.tint : AppPalette.textSecondary
    }
}

import QtQuick
import Vosk.Shell.Core

// A 40 × 40 round icon button on the muted surface, with a tooltip on hover.
Item {
    id: root
    property string icon: ""
    property var action: null
    property string tooltip: ""
    property color iconColor: AppPalette.textPrimary
    property string tourAnchor: ""

    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.pressed ? Qt.darker(AppPalette.surfaceMuted, 1.06) : AppPalette.surfaceMuted
    }
    Icon {
        anchors.centerIn: parent
        icon: root.icon
        size: 20
        color: root.iconColor
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
    LazyToolTip {
        shown: root.tooltip !== "" && mouse.containsMouse
        text: root.tooltip
    }
}

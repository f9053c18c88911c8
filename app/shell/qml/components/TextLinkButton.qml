import QtQuick
import Vosk.Shell.Core

// A text button: semibold label in primary (textSecondary when muted), 40 % when disabled.
Item {
    id: root
    property string label: ""
    property var action: null
    property bool muted: false
    property real insets: 8
    readonly property bool enabledState: action !== null && action !== undefined

    implicitWidth: text.implicitWidth + 2 * insets
    implicitHeight: text.implicitHeight + 2 * insets
    opacity: enabledState ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.muted ? AppPalette.textSecondary : AppPalette.primary
        opacity: mouse.pressed ? 0.12 : (mouse.containsMouse && root.enabledState ? 0.06 : 0)
    }
    AppText {
        id: text
        anchors.centerIn: parent
        text: root.label
        color: root.muted ? AppPalette.textSecondary : AppPalette.primary
        size: 14
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.enabledState ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.enabledState) root.action()
    }
}

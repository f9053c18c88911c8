import QtQuick
import Vosk.Shell.Core

// The frame of the custom-build section: a surface box with 16 px corners; its content is
// given by the invite screen.
Rectangle {
    default property alias content: holder.data
    property real insets: 16
    color: AppPalette.surface
    radius: 16
    implicitHeight: holder.childrenRect.height + 2 * insets
    Item {
        id: holder
        x: parent.insets
        y: parent.insets
        width: parent.width - 2 * parent.insets
        height: childrenRect.height
    }
}

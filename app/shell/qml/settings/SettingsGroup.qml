import QtQuick
import Vosk.Shell

// A rounded card stacking settings rows; each row but the first draws a thin divider above it.
Rectangle {
    id: root
    default property alias rows: column.data
    implicitHeight: column.implicitHeight
    radius: 14
    color: AppPalette.surface
    Column {
        id: column
        width: parent.width
    }
}

import QtQuick
import Vosk.Shell

// A titled section of the profile: the small title 20 px below what precedes it, then a
// rounded card whose rows are separated by thin dividers.
Column {
    id: root
    property string title: ""
    default property alias rows: rowColumn.data
    spacing: 8
    topPadding: 4
    AppText {
        visible: root.title !== ""
        text: root.title
        color: AppPalette.textSecondary
        size: 13
        font.weight: Font.DemiBold
        leftPadding: 4
    }
    Rectangle {
        width: root.width
        height: rowColumn.implicitHeight
        radius: 14
        color: AppPalette.surface
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.12)
        clip: true
        Column {
            id: rowColumn
            width: parent.width
        }
    }
}

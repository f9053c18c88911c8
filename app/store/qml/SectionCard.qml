import QtQuick
import Vosk
import Vosk.Shell

// A card with a section title (an icon and a title key) over its content.
Rectangle {
    id: root
    property string icon: ""
    property string titleKey: ""
    default property alias content: body.data
    implicitHeight: layout.implicitHeight + 32
    radius: 14
    color: AppPalette.surface
    border.color: AppPalette.alpha(AppPalette.textSecondary, 0.10)
    Column {
        id: layout
        x: 16
        y: 16
        width: root.width - 32
        spacing: 14
        Row {
            spacing: 8
            visible: root.titleKey !== ""
            Icon { icon: root.icon; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                text: (Tr.revision, Tr.tr(root.titleKey))
                color: AppPalette.textPrimary
                size: 15
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: 10
        }
    }
}

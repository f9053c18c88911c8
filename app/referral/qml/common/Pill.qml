import QtQuick
import Vosk.Shell

// A small rounded label: its text in `tone` on that colour at 12 %; `outlined` draws it on the
// surface with a thin translucent-primary border instead.
Rectangle {
    id: root
    property string text: ""
    property color tone: AppPalette.primary
    property bool outlined: false
    property string icon: ""
    property bool spinner: false
    implicitHeight: 24
    implicitWidth: row.implicitWidth + 20
    radius: height / 2
    color: outlined ? AppPalette.surface : AppPalette.alpha(root.tone, 0.12)
    border.width: outlined ? 1 : 0
    border.color: AppPalette.primarySoft

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        LoadingSpinner {
            visible: root.spinner
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            visible: root.icon !== ""
            icon: root.icon
            size: 14
            color: root.outlined ? AppPalette.textSecondary : root.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: root.text
            size: 12
            font.weight: Font.DemiBold
            color: root.outlined ? AppPalette.textSecondary : root.tone
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

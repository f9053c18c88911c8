import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Settings

// The frame of a VPN settings screen: a back button, the title and optional actions over a
// scrolling column of at most `maxContentWidth`, centred.
Rectangle {
    id: root
    property string title: ""
    property real maxContentWidth: 720
    default property alias content: column.data
    property alias actions: actionRow.data
    property alias column: column
    property alias flickable: flick
    color: AppPalette.background

    Item {
        id: bar
        width: parent.width
        height: 56
        IconCircleButton {
            id: backButton
            objectName: "backButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrowBack
            action: function() { SettingsScreens.back() }
        }
        AppText {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: actionRow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: Math.min(root.maxContentWidth, flick.width - 32)
            x: (flick.width - width) / 2
            y: 8
            spacing: 8
        }
    }
}

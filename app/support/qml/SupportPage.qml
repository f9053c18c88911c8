import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Support
import "SupportIcons.js" as SI

// The frame of a support screen: a back button, the title (or a title item of its own) and
// the actions at the right, over the page's body, which fills the rest.
Rectangle {
    id: root
    property string title: ""
    property Component titleItem: null
    property Component actions: null
    default property alias body: holder.data
    color: AppPalette.background

    Item {
        id: bar
        width: parent.width
        height: 56
        IconCircleButton {
            id: backButton
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: SI.back
            action: function() { SupportScreens.back() }
        }
        Loader {
            id: actionsLoader
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.actions
        }
        Loader {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: actionsLoader.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.titleItem ? root.titleItem : plainTitle
        }
        Component {
            id: plainTitle
            AppText {
                text: root.title
                color: AppPalette.textPrimary
                size: 20
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
        }
    }
    Item {
        id: holder
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}

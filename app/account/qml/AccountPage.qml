import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "AccountIcons.js" as AI

// The frame of an account screen: a back button and the title over a scrolling column of at
// most `maxContentWidth`, centred. The store's order screens use it too, with an action at the
// bar's end (`barAction`) and a bar fixed below the column (`footer`).
Rectangle {
    id: root
    property string title: ""
    property real maxContentWidth: 480
    property bool showBack: true
    // Pull-to-refresh (at most once a minute) when set.
    property var refreshAction: null
    property Component barAction: null
    property Component footer: null
    default property alias content: column.data
    property alias flickable: flick
    property alias column: column
    color: AppPalette.background

    Item {
        id: bar
        width: parent.width
        height: 56
        IconCircleButton {
            id: backButton
            visible: root.showBack
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: AI.back
            action: function() { AccountScreens.back() }
        }
        AppText {
            anchors.left: root.showBack ? backButton.right : parent.left
            anchors.leftMargin: root.showBack ? 8 : 16
            anchors.right: barActionLoader.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Loader {
            id: barActionLoader
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.barAction
        }
    }
    RefreshWrapper {
        anchors.top: bar.bottom
        anchors.bottom: footerLoader.top
        width: parent.width
        flickable: root.refreshAction ? flick : null
        minIntervalMs: 60000
        refreshAction: root.refreshAction
        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            Column {
                id: column
                width: Math.min(root.maxContentWidth, flick.width - 32)
                x: (flick.width - width) / 2
                y: 8
                spacing: 16
            }
        }
    }
    Loader {
        id: footerLoader
        anchors.bottom: parent.bottom
        width: parent.width
        height: item ? item.implicitHeight : 0
        sourceComponent: root.footer
    }
}

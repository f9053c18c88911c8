import QtQuick
import Vosk.Shell

// A section's title with an optional action at its end (busy: a small ring for its icon).
Item {
    id: root
    property string title: ""
    property string actionLabel: ""
    property string actionIcon: ""
    property bool busy: false
    property var action: null
    width: parent ? parent.width : 300
    height: 32
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        size: 16
        font.weight: Font.Bold
        color: AppPalette.textPrimary
    }
    Row {
        visible: root.actionLabel !== ""
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        opacity: root.busy ? 0.5 : 1
        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Icon { visible: !root.busy; anchors.centerIn: parent; icon: root.actionIcon; size: 18; color: AppPalette.primary }
            LoadingSpinner { visible: root.busy; anchors.centerIn: parent; width: 14; height: 14 }
        }
        AppText { text: root.actionLabel; size: 13; font.weight: Font.DemiBold; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea {
        visible: root.actionLabel !== ""
        anchors.right: parent.right
        width: 160
        height: parent.height
        enabled: !root.busy && root.action !== null
        cursorShape: Qt.PointingHandCursor
        onClicked: root.action()
    }
}

import QtQuick
import Vosk.Shell.Core

// A centred empty list: icon in a muted circle, title, optional message and action.
Item {
    id: root
    property string icon: Icons.inbox
    property string title: ""
    property string message: ""
    property Component action: null

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        spacing: 0
        Rectangle {
            width: 56
            height: 56
            radius: 28
            color: AppPalette.surfaceMuted
            anchors.horizontalCenter: parent.horizontalCenter
            Icon { anchors.centerIn: parent; icon: root.icon; size: 26; color: AppPalette.textSecondary }
        }
        Item { width: 1; height: 16 }
        AppText {
            width: parent.width
            text: root.title
            color: AppPalette.textPrimary
            size: 15
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8; visible: root.message !== "" }
        AppText {
            visible: root.message !== ""
            width: parent.width
            text: root.message
            color: AppPalette.textSecondary
            size: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20; visible: root.action !== null }
        Loader { sourceComponent: root.action; anchors.horizontalCenter: parent.horizontalCenter }
    }
}

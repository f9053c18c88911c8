import QtQuick
import Vosk
import Vosk.Shell

// "Data quota used up" with the way to get more, on danger at 8 %; a tap runs the action.
Rectangle {
    id: root
    property var action: null

    implicitHeight: Math.max(44, title.implicitHeight + 20)
    radius: 10
    color: AppPalette.alpha(AppPalette.danger, mouse.pressed ? 0.14 : 0.08)
    Icon {
        id: mark
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        icon: "\ue1af"  // data usage
        size: 20
        color: AppPalette.danger
    }
    AppText {
        id: title
        anchors.left: mark.right
        anchors.leftMargin: 8
        anchors.right: get.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: Tr.revision, Tr.tr("home.sub.depleted.title")
        color: AppPalette.danger
        size: 14
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    AppText {
        id: get
        anchors.right: chevron.left
        anchors.verticalCenter: parent.verticalCenter
        text: Tr.revision, Tr.tr("home.sub.depleted.action")
        color: AppPalette.danger
        size: 13
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        icon: Icons.chevronRight
        size: 18
        color: AppPalette.danger
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

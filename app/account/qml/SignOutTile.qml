import QtQuick
import Vosk
import Vosk.Shell
import "AccountIcons.js" as AI

// The sign-out: a full-width card 48 high in the danger colour; asks first.
Rectangle {
    id: root
    property QtObject controller
    height: 48
    radius: 14
    color: AppPalette.surface
    border.color: AppPalette.danger
    border.width: 1
    Row {
        anchors.centerIn: parent
        spacing: 8
        Icon { icon: AI.logout; size: 18; color: AppPalette.danger; anchors.verticalCenter: parent.verticalCenter }
        AppText { text: (Tr.revision, Tr.tr("profile.logout")); color: AppPalette.danger; size: 15; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
    }
    TapGuard { id: guard }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: guard.runOncePerFrame(function() { root.controller.confirmSignOut() })
    }
}

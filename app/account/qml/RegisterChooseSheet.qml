import QtQuick
import Vosk 1.0
import Vosk.Shell
import Vosk.Shell.Core

// The registration choice: by e-mail (mode 1) or quick (mode 2, when the site allows it).
Item {
    id: root
    property bool anonymousAllowed: false
    property var sheet: null
    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 12
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("auth.registerChoose.subtitle"))
            color: AppPalette.textSecondary
            size: 14
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        Option {
            objectName: "chooseEmail"
            icon: Icons.mail
            title: (Tr.revision, Tr.tr("auth.registerChoose.email.title"))
            subtitle: (Tr.revision, Tr.tr("auth.registerChoose.email.subtitle"))
            mode: 1
        }
        Option {
            objectName: "chooseQuick"
            visible: root.anonymousAllowed
            icon: Icons.bolt
            title: (Tr.revision, Tr.tr("auth.registerChoose.quick.title"))
            subtitle: (Tr.revision, Tr.tr("auth.registerChoose.quick.subtitle"))
            mode: 2
        }
    }

    component Option: Rectangle {
        id: card
        property string icon
        property string title
        property string subtitle
        property int mode
        width: column.width
        height: Math.max(72, texts.implicitHeight + 28)
        radius: 14
        color: mouse.containsMouse ? AppPalette.alpha(AppPalette.primary, 0.06) : AppPalette.surfaceMuted
        Rectangle {
            id: badge
            x: 14
            width: 40
            height: 40
            radius: 12
            anchors.verticalCenter: parent.verticalCenter
            color: AppPalette.alpha(AppPalette.primary, 0.12)
            Icon { anchors.centerIn: parent; icon: card.icon; size: 22; color: AppPalette.primary }
        }
        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: 14
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            AppText { width: parent.width; text: card.title; color: AppPalette.textPrimary; size: 15; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
            AppText { width: parent.width; text: card.subtitle; color: AppPalette.textSecondary; size: 12; lineHeight: 1.3; wrapMode: Text.Wrap }
        }
        Icon { id: chevron; anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; icon: Icons.chevronRight; size: 20; color: AppPalette.textSecondary }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: if (root.sheet) root.sheet.close(card.mode)
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The account's plan is no longer sold: it cannot be renewed, another should be chosen.
Rectangle {
    id: root
    property string name: ""
    height: text.implicitHeight + 24
    radius: 14
    color: AppPalette.alpha(AppPalette.warning, 0.10)
    border.width: 0.8
    border.color: AppPalette.alpha(AppPalette.warning, 0.3)
    Icon { id: icon; x: 14; y: 12; icon: Icons.infoOutline; size: 20; color: AppPalette.warning }
    AppText {
        id: text
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 12
        wrapMode: Text.Wrap
        size: 13
        color: AppPalette.textPrimary
        text: (Tr.revision, root.name !== "" ? Tr.tr("plans.current.delisted.named", { name: root.name }) : Tr.tr("plans.current.delisted"))
    }
}

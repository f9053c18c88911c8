import QtQuick
import Vosk.Shell.Core
import Vosk

// A centred load error: the icon, the message (or "error.load_failed") and a retry button.
Item {
    id: root
    property string message: ""
    property var retryAction: null

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        Icon {
            icon: Icons.errorOutline
            size: 40
            color: AppPalette.danger
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Item { width: 1; height: 12 }
        AppText {
            width: parent.width
            text: root.message !== "" ? root.message : (Tr.revision, Tr.tr("error.load_failed"))
            color: AppPalette.textSecondary
            size: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 16 }
        SecondaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: (Tr.revision, Tr.tr("common.retry"))
            icon: Icons.refresh
            action: function() { if (root.retryAction) root.retryAction() }
        }
    }
}

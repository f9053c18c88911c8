import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core

// Whether the TV should stop its VPN too when it is unpaired: closes with "keep" or
// "disconnect" (nothing when dismissed).
Item {
    id: root
    property QtObject sheet: null
    property real maxHeight: 600
    implicitHeight: column.implicitHeight + 40
    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 12
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("tv_push.unpair_title"))
            color: AppPalette.textPrimary
            size: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("tv_push.unpair_body"))
            color: AppPalette.textSecondary
            size: 14
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 4 }
        PrimaryButton {
            objectName: "unpairKeep"
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("tv_push.unpair_keep_vpn"))
            action: function() { if (root.sheet) root.sheet.close("keep") }
        }
        SecondaryButton {
            objectName: "unpairDisconnect"
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("tv_push.unpair_and_disconnect"))
            action: function() { if (root.sheet) root.sheet.close("disconnect") }
        }
    }
}

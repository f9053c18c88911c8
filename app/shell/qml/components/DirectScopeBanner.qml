import QtQuick
import Vosk.Shell.Core
import Vosk

// The note above the direct-domain list: primary with an info icon in smart routing,
// warning with a warning icon in any other mode. Follows the VPN session's routing mode live.
Item {
    id: root
    property string routingMode: WidgetSources.routingMode
    readonly property bool smart: routingMode === "smart"
    readonly property color tone: smart ? AppPalette.primary : AppPalette.warning

    implicitHeight: box.height + 12
    Rectangle {
        id: box
        y: 12
        width: parent.width
        height: row.implicitHeight + 24
        radius: 12
        color: AppPalette.alpha(root.tone, 0.08)
        Row {
            id: row
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            Icon { id: icon; icon: root.smart ? Icons.infoOutline : Icons.warningAmber; size: 20; color: root.tone }
            AppText {
                width: row.width - icon.width - row.spacing
                text: root.smart ? (Tr.revision, Tr.tr("vpn_settings.direct.scope.smart")) : (Tr.revision, Tr.tr("vpn_settings.direct.scope.global"))
                color: root.tone
                size: 13
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
        }
    }
}

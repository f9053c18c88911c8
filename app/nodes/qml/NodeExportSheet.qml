import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes

// The export sheet: what the subscription link is for, a warning not to share it (with its time
// limit when it has one) and the button that copies it. The link itself is not shown.
Item {
    id: root
    property QtObject sheet: null
    property QtObject controller: NodesScreens.exportSheet(root)
    implicitHeight: column.implicitHeight + 16
    Component.onCompleted: controller.load()

    Connections {
        target: root.controller
        function onCloseRequested() { if (root.sheet) root.sheet.close() }
    }
    Column {
        id: column
        x: 20
        y: 4
        width: parent.width - 40
        spacing: 14
        AppText {
            width: parent.width
            text: (Tr.revision, Tr.tr("nodes.export.desc"))
            color: AppPalette.textSecondary
            size: 14
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            height: warningRow.implicitHeight + 24
            radius: 10
            color: AppPalette.alpha(AppPalette.danger, 0.08)
            border.width: 1
            border.color: AppPalette.alpha(AppPalette.danger, 0.3)
            Row {
                id: warningRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Icon { id: warnIcon; icon: Icons.warningAmber; size: 20; color: AppPalette.danger }
                AppText {
                    objectName: "exportWarning"
                    width: parent.width - warnIcon.width - parent.spacing
                    text: (Tr.revision, root.controller.warning)
                    color: AppPalette.textPrimary
                    size: 13
                    lineHeight: 1.4
                    wrapMode: Text.Wrap
                }
            }
        }
        PrimaryButton {
            objectName: "copyButton"
            width: parent.width
            expand: true
            busy: root.controller.loading
            icon: root.controller.hasLink ? Icons.contentCopy : ""
            label: root.controller.loading || root.controller.hasLink ? (Tr.revision, Tr.tr("nodes.export.copy"))
                                                                       : (Tr.revision, Tr.tr("nodes.export.unavailable"))
            action: root.controller.hasLink ? function() { root.controller.copyLink() } : null
        }
    }
}

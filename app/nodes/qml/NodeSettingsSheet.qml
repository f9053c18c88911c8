import QtQuick
import Vosk
import Vosk.Shell

// The node settings sheet: whether a connect switches to a reachable node on its own when the
// selected one does not answer.
Item {
    id: root
    property QtObject controller: null
    property QtObject sheet: null
    implicitHeight: row.implicitHeight + 24

    Item {
        id: row
        x: 20
        y: 8
        width: parent.width - 40
        implicitHeight: Math.max(texts.implicitHeight, toggle.height)
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppText {
                width: parent.width
                text: (Tr.revision, Tr.tr("nodes.auto_switch"))
                color: AppPalette.textPrimary
                size: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            AppText {
                width: parent.width
                text: (Tr.revision, Tr.tr("nodes.auto_switch.desc"))
                color: AppPalette.textSecondary
                size: 12
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
        }
        AppSwitch {
            id: toggle
            objectName: "autoSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: root.controller ? root.controller.autoSwitch : false
            onToggled: function(value) { if (root.controller) root.controller.setAutoSwitchFromView(value) }
        }
    }
}

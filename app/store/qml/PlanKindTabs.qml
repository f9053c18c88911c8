import QtQuick
import Vosk
import Vosk.Shell

// The switch between traffic packs and memberships: a pill of two equal segments, the shown
// one raised on the surface colour.
Rectangle {
    id: root
    property int kind: 0
    property var chooseAction: null
    height: 44
    radius: 22
    color: AppPalette.alpha(AppPalette.surfaceMuted, 0.6)
    border.width: 0.8
    border.color: AppPalette.primarySoft
    Rectangle {
        x: 4 + root.kind * (root.width - 8) / 2
        y: 4
        width: (root.width - 8) / 2
        height: root.height - 8
        radius: height / 2
        color: AppPalette.surface
        Behavior on x { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
    }
    Row {
        anchors.fill: parent
        anchors.margins: 4
        Repeater {
            model: [{ key: "plans.kind.pack", icon: "\ue558" }, { key: "plans.kind.membership", icon: "\ue7af" }]
            Item {
                objectName: "kind_" + index
                width: (root.width - 8) / 2
                height: root.height - 8
                readonly property bool shown: index === root.kind
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { icon: modelData.icon; size: 18; color: parent.parent.shown ? AppPalette.primary : AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                    AppText {
                        text: (Tr.revision, Tr.tr(modelData.key))
                        size: 14
                        font.weight: parent.parent.shown ? Font.Bold : Font.Normal
                        color: parent.parent.shown ? AppPalette.primary : AppPalette.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.chooseAction) root.chooseAction(index)
                }
            }
        }
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell

// Which IP families the local network reaches, from the network-stack prober (through the
// home view: `hasStackProber`, `networkStack`, `stackProbing`). Nothing without a prober.
Item {
    id: root
    property var view: null
    readonly property bool available: view !== null && view.hasStackProber === true
    readonly property string stack: available ? view.networkStack : "unknown"
    readonly property bool detecting: available && view.stackProbing && stack === "unknown"
    readonly property bool v4: stack === "v4Only" || stack === "dual"
    readonly property bool v6: stack === "v6Only" || stack === "dual"

    visible: available
    implicitHeight: available ? 24 : 0

    Row {
        anchors.left: parent.left
        anchors.right: marks.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Icon { icon: Icons.cellTower; size: 16; color: AppPalette.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            width: parent.width - 22
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr("home.stack.your_network"))
            color: AppPalette.textSecondary
            size: 12
            elide: Text.ElideRight
        }
    }
    Row {
        id: marks
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        AppText {
            visible: root.detecting
            text: (Tr.revision, Tr.tr("home.stack.detecting"))
            color: AppPalette.textSecondary
            opacity: 0.7
            size: 12
        }
        Repeater {
            model: root.detecting ? [] : [{ key: "home.stack.v4", ok: root.v4 }, { key: "home.stack.v6", ok: root.v6 }]
            Row {
                spacing: 3
                readonly property color tone: modelData.ok ? AppPalette.success : AppPalette.alpha(AppPalette.textSecondary, 0.4)
                Icon { icon: modelData.ok ? Icons.checkCircle : Icons.cancel; size: 14; color: parent.tone; anchors.verticalCenter: parent.verticalCenter
                       Behavior on color { ColorAnimation { duration: 260 } } }
                AppText { text: (Tr.revision, Tr.tr(modelData.key)); color: parent.tone; size: 12; anchors.verticalCenter: parent.verticalCenter
                       Behavior on color { ColorAnimation { duration: 260 } } }
            }
        }
    }
}

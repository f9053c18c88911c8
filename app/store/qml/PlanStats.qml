import QtQuick
import Vosk
import Vosk.Shell

// The figures of a plan for the chosen period in equal cells with thin dividers: each an icon,
// its value (and unit) and a label.
Rectangle {
    id: root
    property var items: []
    property color accent: AppPalette.primary
    height: 86
    radius: 14
    color: AppPalette.alpha(root.accent, 0.06)
    Row {
        anchors.fill: parent
        Repeater {
            model: root.items
            Item {
                width: root.width / Math.max(1, root.items.length)
                height: root.height
                DividerLine {
                    objectName: "statDivider"
                    visible: index > 0
                    vertical: true
                    // On a whole pixel column: the cells' edges are fractional.
                    x: Math.round(parent.x) - parent.x
                    height: 36
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    spacing: 3
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; icon: modelData.icon; size: 18; color: root.accent }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        size: 15
                        font.weight: Font.Bold
                        color: AppPalette.textPrimary
                        text: (Tr.revision, (modelData.valueKey !== "" ? Tr.tr(modelData.valueKey, { n: modelData.n }) : modelData.value)
                               + (modelData.unit !== "" ? " " + modelData.unit : "")
                               + (modelData.unitKey !== "" && Tr.tr(modelData.unitKey) !== "" ? " " + Tr.tr(modelData.unitKey) : ""))
                    }
                    AppText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        size: 11
                        color: AppPalette.textSecondary
                        text: (Tr.revision, Tr.tr(modelData.labelKey))
                    }
                }
            }
        }
    }
}

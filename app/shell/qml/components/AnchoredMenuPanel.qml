import QtQuick
import Vosk.Shell.Core

// A surface card listing menu items ({value, label, icon, ticked}); fades in and grows from
// 0.96 about its top-right corner as `progress` goes from 0 to 1.
Item {
    id: root
    property var items: []
    property real progress: 1
    signal selected(var value)

    width: Math.max(200, Math.min(280, column.implicitWidth))
    height: column.implicitHeight + 12
    opacity: progress
    transform: Scale {
        origin.x: root.width
        origin.y: 0
        xScale: 0.96 + 0.04 * root.progress
        yScale: 0.96 + 0.04 * root.progress
    }

    SoftShadow {
        anchors.fill: card
        anchors.margins: -padding
        color: Qt.rgba(0, 0, 0, 0.18)
        radius: 12
        blur: 18
        offsetY: 6
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: AppPalette.surface
        border.width: 0.8
        border.color: AppPalette.primarySoft
        clip: true
        Column {
            id: column
            y: 6
            width: parent.width
            Repeater {
                model: root.items
                MenuTile {
                    width: column.width
                    value: modelData.value
                    label: modelData.label
                    icon: modelData.icon || ""
                    ticked: !!modelData.ticked
                    onSelected: function(v) { root.selected(v) }
                }
            }
        }
    }
}

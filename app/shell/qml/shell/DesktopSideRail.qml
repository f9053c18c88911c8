import QtQuick
import Vosk 1.0
import Vosk.Shell

// The navigation rail along the window's left edge: a pill of tab items; the selected one is
// tinted, bolder and underlined by a short bar that grows in.
Rectangle {
    id: root
    property var items: []          // [{icon, selectedIcon, label, badge}]
    property int selectedIndex: 0
    property var tapAction: null

    width: column.implicitWidth + 12
    height: column.implicitHeight + 20
    radius: width / 2
    color: AppPalette.surface
    border.width: 0.8
    border.color: AppPalette.primarySoft

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: root.items
            Item {
                id: item
                readonly property bool selected: index === root.selectedIndex
                property real t: selected ? 1 : 0
                Behavior on t { NumberAnimation { duration: 360; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }
                readonly property color tone: AppPalette.mix(AppPalette.textSecondary, AppPalette.primary, t)
                width: 64
                height: 60
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: area.pressed ? AppPalette.alpha(AppPalette.primary, 0.10) : "transparent"
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    Item {
                        width: 20; height: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        Icon {
                            anchors.centerIn: parent
                            icon: item.selected ? modelData.selectedIcon : modelData.icon
                            size: 20
                            color: item.tone
                            scale: 1 + 0.08 * item.t
                        }
                        Rectangle {
                            visible: modelData.badge === true
                            x: 16; y: -2
                            width: 8; height: 8; radius: 4
                            color: AppPalette.danger
                        }
                    }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 60)
                        text: modelData.label
                        color: item.tone
                        size: 11
                        font.weight: item.selected ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 16 * item.t
                        height: 3
                        radius: 1.5
                        color: AppPalette.primary
                        opacity: item.t
                    }
                }
                MouseArea { id: area; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: if (root.tapAction) root.tapAction(index) }
            }
        }
    }
}

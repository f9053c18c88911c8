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
                        id: glyphBox
                        width: 20; height: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        scale: 1 + 0.08 * item.t
                        // A change between the outline and the filled shape fades the new one in
                        // from 0.8 of its size while the old one fades out towards 0.8.
                        property real swap: 1
                        NumberAnimation {
                            id: swapAnim
                            target: glyphBox; property: "swap"; from: 0; to: 1; duration: 360
                            easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
                        }
                        Connections {
                            target: item
                            function onSelectedChanged() { swapAnim.restart() }
                        }
                        readonly property real shownOpacity: swap
                        readonly property real leavingOpacity: 1 - swap
                        Icon {
                            objectName: "railIconSelected"
                            anchors.centerIn: parent
                            icon: modelData.selectedIcon
                            size: 20
                            color: item.tone
                            visible: opacity > 0
                            opacity: item.selected ? glyphBox.shownOpacity : glyphBox.leavingOpacity
                            scale: 0.8 + 0.2 * opacity
                        }
                        Item {
                            objectName: "railIcon"
                            anchors.fill: parent
                            visible: opacity > 0
                            opacity: item.selected ? glyphBox.leavingOpacity : glyphBox.shownOpacity
                            scale: 0.8 + 0.2 * opacity
                            Icon {
                                visible: !modelData.outlined
                                anchors.centerIn: parent
                                icon: modelData.icon
                                size: 20
                                color: item.tone
                            }
                            IconOutline {
                                visible: modelData.outlined === true
                                anchors.fill: parent
                                icon: modelData.icon
                                family: Icons.family
                                size: 20
                                strokeWidth: 1.6
                                color: item.tone
                            }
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

import QtQuick
import Vosk 1.0
import Vosk.Shell

// A pill that shows the current mode and opens a menu of the modes under it; picking another
// mode calls `selectAction` with its value, picking the current one or tapping outside does not.
Item {
    id: root
    property string tourAnchor: ""
    property string icon: ""
    property string label: ""
    property string menuTitle: ""
    property string current: ""
    property var items: []          // [{value, icon, title, description}]
    property var selectAction: null

    implicitWidth: pill.width
    implicitHeight: 34

    TapGuard { id: guard }

    Rectangle {
        id: pill
        height: 34
        width: pillRow.implicitWidth + 14
        radius: height / 2
        color: AppPalette.alpha(AppPalette.primary, 0.10)
        border.width: 1
        border.color: AppPalette.alpha(AppPalette.primary, 0.35)
        Row {
            id: pillRow
            anchors.verticalCenter: parent.verticalCenter
            x: 6
            spacing: 6
            Rectangle {
                width: 22; height: 22; radius: 11
                color: AppPalette.primary
                anchors.verticalCenter: parent.verticalCenter
                Icon { anchors.centerIn: parent; icon: root.icon; size: 13; color: "#FFFFFF" }
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: AppPalette.textPrimary
                size: 13
                font.bold: true
            }
            Icon { anchors.verticalCenter: parent.verticalCenter; icon: Icons.expandMore; size: 18; color: AppPalette.textSecondary }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: guard.runOncePerFrame(function() { root.open() })
        }
    }

    function open() {
        var overlay = root.Window.contentItem
        if (!overlay) return
        var p = pill.mapToItem(overlay, 0, 0)
        var menu = menuComponent.createObject(overlay, { refX: p.x + pill.width / 2, refY: p.y + pill.height + 8 })
        if (!menu) return
        menu.closed.connect(function(value) {
            menu.destroy()
            if (value !== undefined && value !== root.current && root.selectAction) root.selectAction(value)
        })
    }

    Component {
        id: menuComponent
        Item {
            id: menu
            property real refX: 0
            property real refY: 0
            property real progress: 0
            signal closed(var value)
            anchors.fill: parent
            z: 1000
            focus: true
            Keys.onEscapePressed: menu.closed(undefined)
            NumberAnimation on progress { from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.18 * menu.progress
                MouseArea { anchors.fill: parent; onClicked: menu.closed(undefined) }
            }
            Rectangle {
                id: panel
                width: 280
                x: HomeLayout.menuLeft(menu.refX, menu.width)
                y: HomeLayout.menuTop(menu.refY, menu.height)
                height: list.implicitHeight + 20
                radius: 14
                color: AppPalette.surface
                border.width: 1
                border.color: AppPalette.primarySoft
                opacity: menu.progress
                scale: 0.96 + 0.04 * menu.progress
                transformOrigin: Item.Top
                MouseArea { anchors.fill: parent }
                Column {
                    id: list
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 2
                    AppText {
                        text: root.menuTitle
                        color: AppPalette.textSecondary
                        size: 12
                        bottomPadding: 4
                    }
                    Repeater {
                        model: root.items
                        Rectangle {
                            readonly property bool isCurrent: modelData.value === root.current
                            width: list.width
                            height: tileRow.implicitHeight + 14
                            radius: 10
                            color: isCurrent ? AppPalette.alpha(AppPalette.primary, 0.10) : "transparent"
                            Behavior on color { ColorAnimation { duration: 180 } }
                            Row {
                                id: tileRow
                                anchors.verticalCenter: parent.verticalCenter
                                x: 8
                                width: parent.width - 16
                                spacing: 10
                                Icon { icon: modelData.icon; size: 20; color: isCurrent ? AppPalette.primary : AppPalette.textPrimary
                                       anchors.verticalCenter: parent.verticalCenter }
                                Column {
                                    width: parent.width - 20 - 20 - 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    AppText { width: parent.width; text: modelData.title; font.bold: true; size: 14; elide: Text.ElideRight
                                           color: isCurrent ? AppPalette.primary : AppPalette.textPrimary }
                                    AppText { width: parent.width; text: modelData.description; size: 12; wrapMode: Text.Wrap
                                           maximumLineCount: 2; elide: Text.ElideRight; color: AppPalette.textSecondary }
                                }
                                Icon { visible: isCurrent; icon: Icons.check; size: 18; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                            }
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: menu.closed(modelData.value) }
                        }
                    }
                }
            }
        }
    }
}

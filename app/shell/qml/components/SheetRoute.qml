import QtQuick
import Vosk.Shell.Core

// A modal bottom sheet in the frame's overlay: at most 480 px wide and 85 % of the window
// high; dismissed by the barrier, the close icon, Escape or a downward drag of its top.
// The content component gets `sheet` (this route's controller: sheet.close(value)) when it
// declares such a property.
// With the on-screen keyboard up, the sheet may take the window's height above it (less the
// top safe area) and its bottom edge rides on the keyboard, following it over 180 ms.
Item {
    id: root
    property SheetController controller
    property real keyboardInset: 0
    property real safeAreaTop: 0
    // Where the frame's bottom edge sits above the window's bottom.
    property real liftedInset: keyboardInset
    Behavior on liftedInset { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    // 0 → 1 as the sheet slides in.
    property real entrance: shown ? 1 : 0
    Behavior on entrance { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    anchors.fill: parent
    focus: true
    Component.onCompleted: { shown = true; forceActiveFocus() }
    property bool shown: false
    Keys.onEscapePressed: controller.dismiss()

    Connections {
        target: root.controller
        function onClosedChanged() { if (root.controller.closed) root.destroy() }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        opacity: root.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        BarrierArea { anchors.fill: parent; onClicked: root.controller.dismiss() }
    }
    SheetContainer {
        id: frame
        width: Math.min(480, root.width)
        anchors.horizontalCenter: parent.horizontalCenter
        title: root.controller ? root.controller.title : ""
        dismissible: root.controller ? root.controller.dismissible : true
        icon: root.controller ? root.controller.icon : ""
        tag: root.controller ? root.controller.tag : ""
        scrollable: root.controller ? root.controller.scrollable : true
        maxHeight: root.keyboardInset > 0 ? root.height - root.keyboardInset - root.safeAreaTop : root.height * 0.85
        contentImplicitHeight: loader.item ? Math.max(loader.item.implicitHeight, loader.item.height) : 0
        height: implicitHeight
        y: root.height - root.liftedInset - height * root.entrance + drag.offset
        onCloseRequested: root.controller.dismiss()
        MouseArea { anchors.fill: parent; z: -1; onWheel: function(wheel) { wheel.accepted = true } }
        contentItem: Loader {
            id: loader
            width: parent ? parent.width : 0
            Component.onCompleted: {
                var props = root.controller ? root.controller.contentProperties : {}
                setSource(root.controller ? root.controller.contentUrl : "", props)
            }
            onLoaded: {
                if (item.hasOwnProperty("sheet")) item.sheet = root.controller
                item.width = Qt.binding(function() { return loader.width })
            }
        }
        Item {
            id: drag
            property real offset: 0
            property bool active: handleDrag.pressed
            Behavior on offset { enabled: !drag.active; NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            width: parent.width
            height: 24
            MouseArea {
                id: handleDrag
                enabled: frame.dismissible
                anchors.fill: parent
                property real startY: 0
                onPressed: function(m) { startY = m.y }
                onPositionChanged: function(m) { drag.offset = Math.max(0, drag.offset + m.y - startY) }
                onReleased: {
                    if (drag.offset > 80) root.controller.dismiss()
                    else drag.offset = 0
                }
            }
        }
    }
}

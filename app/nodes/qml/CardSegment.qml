import QtQuick

// One horizontal slice of a rounded card: its top and bottom corners rounded or square, so that
// rows stacked in a list draw one card between them.
Item {
    id: root
    property bool roundTop: false
    property bool roundBottom: false
    property color color: "white"
    property real radius: 12
    Rectangle {
        anchors.fill: parent
        radius: root.roundTop || root.roundBottom ? Math.min(root.radius, parent.height / 2) : 0
        color: root.color
    }
    Rectangle {
        visible: root.roundBottom && !root.roundTop
        width: parent.width
        height: Math.min(root.radius, parent.height / 2)
        color: root.color
    }
    Rectangle {
        visible: root.roundTop && !root.roundBottom
        y: parent.height - height
        width: parent.width
        height: Math.min(root.radius, parent.height / 2)
        color: root.color
    }
}

import QtQuick

// Top-centres its content, at most `maxWidth` wide, with 16 px on each side.
Item {
    id: root
    property real maxWidth: 480
    default property alias content: box.data
    implicitHeight: box.childrenRect.height
    Item {
        id: box
        width: Math.min(root.maxWidth, Math.max(0, root.width - 32))
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}

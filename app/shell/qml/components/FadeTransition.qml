import QtQuick

// The content switchers' transition: the content faded by `progress`.
Item {
    default property alias content: holder.data
    property real progress: 1
    Item {
        id: holder
        anchors.fill: parent
        opacity: parent.progress
    }
}

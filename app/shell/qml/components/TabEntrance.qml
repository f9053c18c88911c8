import QtQuick

// The entrance of a tab page: fades in and slides up from 2 % of its height over 260 ms.
Item {
    id: root
    default property alias content: holder.data
    property real progress: 0
    // Held while its page is built ahead, hidden: the entrance runs once the page is shown.
    property bool held: false
    Component.onCompleted: if (!held) entrance.start()
    onHeldChanged: if (!held) entrance.restart()
    NumberAnimation {
        id: entrance
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 260
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
    }
    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.progress
        y: (1 - root.progress) * 0.02 * root.height
    }
}

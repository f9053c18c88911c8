import QtQuick
import Vosk.Shell.Core
import Vosk

// Shows the "network.offline" strip above the content while the network monitor reports
// offline; without a monitor the content is shown unchanged. The content reads `topInset`
// (0 while the banner takes the safe area).
Item {
    id: root
    property QtObject monitor: null          // any object with a bool `offline`
    property real safeAreaTop: 0
    default property alias content: holder.data
    readonly property bool offline: monitor !== null && monitor.offline === true
    readonly property real topInset: offline ? 0 : safeAreaTop

    // Built only while offline: the strip needs the font system, the first frame does not.
    Loader {
        id: strip
        width: parent.width
        active: root.offline
        source: active ? "internal/OfflineStrip.qml" : ""
        onLoaded: {
            item.width = Qt.binding(function() { return strip.width })
            item.safeAreaTop = Qt.binding(function() { return root.safeAreaTop })
        }
    }
    Item {
        id: holder
        anchors.top: parent.top
        anchors.topMargin: root.offline && strip.item ? strip.item.height : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}

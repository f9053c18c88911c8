import QtQuick
import Vosk.Shell
import "../home"

// The third page's picture: the connect button as it looks when connected; pressing it does
// nothing.
Item {
    implicitWidth: 180
    implicitHeight: 180
    ConnectButton {
        anchors.centerIn: parent
        size: 180
        status: "connected"
        compact: true
        tourAnchor: ""
        pressAction: function() {}
    }
}

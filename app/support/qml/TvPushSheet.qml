import QtQuick
import Vosk.Support

// The home tab's TV sheet: the TV screen's content inside the sheet's frame.
Item {
    id: root
    property QtObject sheet: null
    implicitHeight: content.implicitHeight + 8
    TvPushContent {
        id: content
        x: 20
        width: parent.width - 40
    }
}

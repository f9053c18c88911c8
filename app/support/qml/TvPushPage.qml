import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support

// "/tv-push": the TV screen as a page.
SupportPage {
    id: root
    title: (Tr.revision, Tr.tr("tv_push.title"))
    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        TvPushContent {
            id: content
            width: Math.min(720, flick.width - 32)
            x: (flick.width - width) / 2
            y: 8
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core

// The last row of the ticket list: loading more (the text pulsing), more to pull up, or the end.
Item {
    id: root
    property bool loadingMore: false
    property bool hasMore: false
    readonly property string mode: loadingMore ? "loading" : hasMore ? "more" : "end"
    height: 44
    Pulse { id: pulse; item: root; active: root.loadingMore; period: 1600 }
    Row {
        anchors.centerIn: parent
        spacing: 8
        opacity: root.mode === "loading" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 260 } }
        LoadingSpinner { anchors.verticalCenter: parent.verticalCenter; scale: 0.8 }
        AppText {
            text: (Tr.revision, Tr.tr("tickets.loadingMore"))
            color: AppPalette.textSecondary
            size: 13
            opacity: 1.0 - 0.5 * pulse.value
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    AppText {
        anchors.centerIn: parent
        opacity: root.mode === "more" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 260 } }
        text: (Tr.revision, Tr.tr("tickets.loadMore"))
        color: AppPalette.textSecondary
        size: 13
    }
    AppText {
        anchors.centerIn: parent
        opacity: root.mode === "end" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 260 } }
        text: (Tr.revision, Tr.tr("tickets.noMore"))
        color: AppPalette.alpha(AppPalette.textSecondary, 0.8)
        size: 13
    }
}

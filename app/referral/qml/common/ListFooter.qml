import QtQuick
import Vosk.Shell

// The end of a paged list: loading, more to pull, or no more. The three states cross-fade
// and the row's height follows over 260 ms; `plain` drops the animation and the spinner.
Item {
    id: root
    property bool loadingMore: false
    property bool hasMore: false
    property string loadingText: ""
    property string moreText: ""
    property string noMoreText: ""
    property bool plain: false
    readonly property int state3: loadingMore ? 0 : (hasMore ? 1 : 2)
    width: parent ? parent.width : 300
    implicitHeight: current.implicitHeight + 40
    height: implicitHeight
    Behavior on height { enabled: !root.plain; NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

    Item {
        id: current
        anchors.centerIn: parent
        implicitHeight: 20
        width: parent.width
        Repeater {
            model: 3
            Row {
                anchors.centerIn: parent
                spacing: 8
                opacity: root.state3 === index ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    enabled: !root.plain
                    NumberAnimation { duration: 260; easing.type: root.state3 === index ? Easing.OutCubic : Easing.InCubic }
                }
                LoadingSpinner {
                    visible: index === 0 && !root.plain
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppText {
                    id: label
                    text: index === 0 ? root.loadingText : (index === 1 ? root.moreText : root.noMoreText)
                    color: AppPalette.textSecondary
                    size: 12
                    anchors.verticalCenter: parent.verticalCenter
                    // The loading text breathes while it shows.
                    SequentialAnimation on opacity {
                        running: index === 0 && !root.plain && root.loadingMore && label.Showing.shown
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.5; duration: 1200; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.5; to: 1; duration: 1200; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }
}

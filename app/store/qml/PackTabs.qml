import QtQuick
import Vosk
import Vosk.Shell

// The two pack categories as pills with their counts: subscription and non-expiring.
Item {
    id: root
    property int tab: 0
    property int subscriptionCount: 0
    property int lifetimeCount: 0
    property var chooseAction: null
    height: 36
    Row {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: [{ key: "plans.pack.tab.subscription", count: root.subscriptionCount },
                    { key: "plans.pack.tab.lifetime", count: root.lifetimeCount }]
            Rectangle {
                objectName: "packTab_" + index
                readonly property bool shown: index === root.tab
                width: pill.implicitWidth + 24
                height: 34
                radius: 17
                color: shown ? AppPalette.alpha(AppPalette.primary, 0.12) : AppPalette.alpha(AppPalette.surfaceMuted, 0.8)
                border.width: shown ? 1.2 : 0.8
                border.color: shown ? AppPalette.alpha(AppPalette.primary, 0.5) : AppPalette.primarySoft
                Behavior on color { ColorAnimation { duration: 260; easing.type: Easing.OutCubic } }
                Row {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 6
                    AppText {
                        text: (Tr.revision, Tr.tr(modelData.key))
                        size: 13
                        font.weight: parent.parent.shown ? Font.Bold : Font.Normal
                        color: parent.parent.shown ? AppPalette.primary : AppPalette.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        width: Math.max(20, count.implicitWidth + 10)
                        height: 20
                        radius: 10
                        color: parent.parent.shown ? AppPalette.alpha(AppPalette.primary, 0.16) : AppPalette.surface
                        anchors.verticalCenter: parent.verticalCenter
                        AppText {
                            id: count
                            anchors.centerIn: parent
                            text: String(modelData.count)
                            size: 11
                            font.weight: Font.DemiBold
                            color: parent.parent.parent.shown ? AppPalette.primary : AppPalette.textSecondary
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.chooseAction) root.chooseAction(index)
                }
            }
        }
    }
}

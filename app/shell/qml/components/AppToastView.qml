import QtQuick
import Vosk.Shell.Core

// One toast card near the bottom of the window: type icon in a circle, title and body; fades
// (180 ms) and slides (260 ms) with its entry's visibility switch. Ignores the pointer.
Item {
    id: root
    property AppToastEntry entry
    property real bottomSafeArea: 0
    property real keyboardInset: 0
    readonly property string type: entry ? entry.type : "info"
    readonly property color tone: type === "success" ? AppPalette.success
                                : type === "error" ? AppPalette.danger
                                : type === "warning" ? AppPalette.warning : AppPalette.info
    readonly property color titleColor: Theme.dark ? AppPalette.textPrimary
                                      : type === "success" ? "#2E7A52"
                                      : type === "error" ? "#B23346"
                                      : type === "warning" ? "#9C6A1F" : AppPalette.info
    readonly property string glyph: type === "success" ? Icons.check
                                  : type === "error" ? Icons.priorityHigh
                                  : type === "warning" ? Icons.errorOutline : Icons.infoOutline
    readonly property bool shown: entry ? entry.shown : false

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: bottomSafeArea > 0 ? bottomSafeArea + 16 : keyboardInset + 32
    height: card.height
    enabled: false

    Item {
        id: slot
        width: Math.min(420, root.width - 32)
        height: card.height
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: root.shown ? 1 : 0
        transform: Translate { y: root.shown ? 0 : card.height / 4; Behavior on y { NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        SoftShadow {
            anchors.fill: card
            anchors.margins: -padding
            radius: 16
            blur: 24
            offsetY: 10
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.12)
        }
        Rectangle {
            id: card
            width: parent.width
            height: row.implicitHeight + 20
            radius: 16
            color: AppPalette.over(root.tone, Theme.dark ? 0.22 : 0.12, AppPalette.surface)
            border.width: 1
            border.color: AppPalette.alpha(root.tone, Theme.dark ? 0.45 : 0.35)
            Row {
                id: row
                x: 14
                y: 10
                width: parent.width - 28
                spacing: 12
                Rectangle {
                    width: 24
                    height: 24
                    radius: 12
                    color: root.tone
                    anchors.verticalCenter: texts.height > 30 ? undefined : parent.verticalCenter
                    Icon { anchors.centerIn: parent; icon: root.glyph; size: 15; color: "white" }
                }
                Column {
                    id: texts
                    width: row.width - 36
                    spacing: 2
                    AppText {
                        width: parent.width
                        text: root.entry ? root.entry.title : ""
                        color: root.titleColor
                        size: 14
                        font.weight: Font.DemiBold
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        width: parent.width
                        visible: text !== ""
                        text: root.entry ? root.entry.body : ""
                        color: AppPalette.textSecondary
                        size: 13
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import "StoreIcons.js" as SI

// One payment method: its icon (or a card), its name, the fee when it has one, and a round
// mark that fills with a check when chosen.
Rectangle {
    id: root
    property var method: ({})
    readonly property bool selected: !!method.selected
    signal chosen(real id)
    implicitHeight: Math.max(60, texts.implicitHeight + 24)
    radius: 12
    color: selected ? AppPalette.alpha(AppPalette.primary, 0.08) : AppPalette.surface
    border.width: selected ? 1.5 : 1
    border.color: selected ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.16)
    Behavior on color { ColorAnimation { duration: 180 } }

    Item {
        id: iconBox
        x: 14
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            source: root.method.icon || ""
            sourceSize.width: 72
            sourceSize.height: 72
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            visible: picture.status !== Image.Ready
            radius: 10
            color: AppPalette.alpha(AppPalette.primary, 0.10)
            Icon { anchors.centerIn: parent; icon: SI.card; size: 20; color: AppPalette.primary }
        }
    }
    Column {
        id: texts
        anchors.left: iconBox.right
        anchors.leftMargin: 12
        anchors.right: mark.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            width: parent.width
            text: root.method.name || ""
            color: AppPalette.textPrimary
            size: 15
            font.weight: root.selected ? Font.Bold : Font.Normal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            visible: text !== ""
            text: root.method.feeLabel || ""
            color: AppPalette.textSecondary
            size: 12
        }
    }
    Rectangle {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: root.selected ? AppPalette.primary : "transparent"
        border.width: root.selected ? 0 : 2
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.4)
        Behavior on color { ColorAnimation { duration: 180 } }
        Icon {
            anchors.centerIn: parent
            icon: SI.check
            size: 16
            color: "white"
            opacity: root.selected ? 1 : 0
            scale: root.selected ? 1 : 0.4
            Behavior on opacity { NumberAnimation { duration: 180 } }
            Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen(root.method.id)
    }
}

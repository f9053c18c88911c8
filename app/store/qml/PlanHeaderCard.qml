import QtQuick
import Vosk
import Vosk.Shell

// A plan at the top of a purchase sheet: its icon on its gradient, its name and one line under
// it, and an amount at the right, on a card tinted with the plan's colour.
Rectangle {
    id: root
    property string icon: ""
    property color from: AppPalette.primary
    property color to: AppPalette.accent
    property string name: ""
    property string line: ""
    property string amount: ""
    implicitHeight: Math.max(48, texts.implicitHeight) + 28
    radius: 16
    color: AppPalette.alpha(root.from, 0.08)
    border.color: AppPalette.alpha(root.from, 0.25)
    Rectangle {
        id: tile
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        radius: 14
        gradient: Gradient {
            GradientStop { position: 0; color: root.from }
            GradientStop { position: 1; color: root.to }
        }
        Icon { anchors.centerIn: parent; icon: root.icon; size: 24; color: "white" }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: amountText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        AppText {
            width: parent.width
            text: root.name
            color: AppPalette.textPrimary
            size: 16
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            visible: text !== ""
            text: root.line
            color: AppPalette.textSecondary
            size: 13
            wrapMode: Text.Wrap
        }
    }
    AmountText {
        id: amountText
        visible: root.amount !== ""
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        text: root.amount
        pixelSize: 18
        weight: Font.Bold
        color: root.from
    }
}

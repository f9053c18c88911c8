import QtQuick
import Vosk
import Vosk.Shell

// A label at the left and an amount at the right: with its currency mark (AmountText) unless
// plain; bold rows are the emphasised totals.
Item {
    id: root
    property string label: ""
    property string value: ""
    property bool plain: false
    property bool bold: false
    property bool large: false
    property color valueColor: AppPalette.textPrimary
    implicitHeight: Math.max(labelText.implicitHeight, root.plain ? plainValue.implicitHeight : amount.implicitHeight)
    AppText {
        id: labelText
        anchors.left: parent.left
        anchors.right: valueBox.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: root.bold ? AppPalette.textPrimary : AppPalette.textSecondary
        size: 14
        font.weight: root.bold ? Font.DemiBold : Font.Normal
        wrapMode: Text.Wrap
    }
    Item {
        id: valueBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.plain ? plainValue.implicitWidth : amount.implicitWidth
        height: root.plain ? plainValue.implicitHeight : amount.implicitHeight
        AppText {
            id: plainValue
            visible: root.plain
            text: root.value
            color: root.valueColor
            size: root.large ? 20 : 14
            font.weight: root.bold ? Font.Bold : Font.DemiBold
        }
        AmountText {
            id: amount
            visible: !root.plain
            width: implicitWidth
            text: root.value
            color: root.valueColor
            pixelSize: root.large ? 20 : (root.bold ? 16 : 14)
            weight: root.bold ? Font.Bold : Font.DemiBold
        }
    }
}

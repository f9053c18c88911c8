import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// One line of the balance card: the label on the left, the amount on the right (a negative one
// with its minus sign), larger and bold when it is the line that matters.
Item {
    id: root
    property string label: ""
    property real amount: 0
    property color amountColor: AppPalette.textPrimary
    property bool emphasis: false
    implicitHeight: Math.max(labelText.implicitHeight, value.implicitHeight)
    AppText {
        id: labelText
        anchors.left: parent.left
        anchors.right: value.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: root.emphasis ? AppPalette.textPrimary : AppPalette.textSecondary
        size: 14
        font.weight: root.emphasis ? Font.DemiBold : Font.Normal
        elide: Text.ElideRight
    }
    AmountText {
        id: value
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        text: (root.amount < 0 ? "-" : "") + OrderFormat.money(Math.abs(root.amount))
        pixelSize: root.emphasis ? 17 : 14
        weight: root.emphasis ? Font.Bold : Font.Normal
        color: root.amountColor
    }
}

import QtQuick
import Vosk.Shell.Core

// An amount with its sign and currency mark; in the store channel the mark is the coins icon.
// The channel and the symbol follow the services (WidgetSources) unless a caller sets them.
Item {
    id: root
    property string text: ""
    property bool storeChannel: WidgetSources.storeChannel
    property string currencySymbol: WidgetSources.currencySymbol
    property color color: AppPalette.textPrimary
    property real pixelSize: 14
    property int weight: Font.Normal

    readonly property string sign: (text.startsWith("+") || text.startsWith("-")) ? text.charAt(0) : ""
    readonly property string amount: sign === "" ? text : text.substring(1)

    implicitWidth: storeChannel ? storeRow.implicitWidth : plain.implicitWidth
    implicitHeight: storeChannel ? storeRow.implicitHeight : plain.implicitHeight

    AppText {
        id: plain
        visible: !root.storeChannel
        width: root.width
        text: root.sign + root.currencySymbol + root.amount
        color: root.color
        size: root.pixelSize
        font.weight: root.weight
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    Row {
        id: storeRow
        visible: root.storeChannel
        spacing: 2
        AppText {
            visible: root.sign !== ""
            text: root.sign
            color: root.color
            size: root.pixelSize
            font.weight: root.weight
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            icon: Icons.coins
            size: 0.75 * root.pixelSize
            color: root.color
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: root.amount
            color: root.color
            size: root.pixelSize
            font.weight: root.weight
            maximumLineCount: 1
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// A small tag after a plan's name: tinted with its tone, or (filled) white on the brand
// gradient with an icon.
Rectangle {
    id: root
    property string text: ""
    property string icon: ""
    property color tone: AppPalette.primary
    property bool filled: false
    width: row.implicitWidth + 14
    height: 20
    radius: 10
    color: filled ? "transparent" : AppPalette.alpha(tone, 0.12)
    // A gradient chosen by a condition on the outer rectangle was never drawn (white text on
    // nothing): the filled look is a layer of its own.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        visible: root.filled
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppPalette.brandAccent }
            GradientStop { position: 1; color: AppPalette.brandPrimary }
        }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Icon { visible: root.icon !== ""; icon: root.icon; size: 12; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: root.text
            size: 11
            font.weight: Font.DemiBold
            color: root.filled ? "white" : root.tone
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

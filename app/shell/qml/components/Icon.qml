import QtQuick
import Vosk.Shell.Core

// One glyph of the icon font, square.
Text {
    property string icon: ""
    property real size: 20
    text: icon
    color: AppPalette.textPrimary
    font.family: Icons.family
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}

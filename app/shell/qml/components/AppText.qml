import QtQuick
import Vosk.Shell.Core

// Text of the application. `size` is the designed font size in logical pixels; the font
// follows the frame's text scale (Typography.scale, 1.0–1.3). Icons and layout sizes do not.
Text {
    property real size: 14
    font.pixelSize: Math.round(size * Typography.scale)
}

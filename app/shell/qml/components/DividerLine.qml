import QtQuick
import Vosk.Shell.Core

// A divider one whole pixel thick: horizontal unless `vertical`; the user sets its length. A
// thinner line can fall between pixel centres and vanish under renderers that fill only the
// pixels whose centres a shape covers (OpenGL's does), at some window widths and not at others.
Rectangle {
    property bool vertical: false
    readonly property bool dividerLine: true
    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    width: implicitWidth
    height: implicitHeight
    color: AppPalette.primarySoft
}

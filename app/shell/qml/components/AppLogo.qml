import QtQuick
import Vosk.Shell.Core

// The logo, square, with an optional soft glow of the brand primary behind it.
Item {
    id: root
    property real size: 64
    property bool glow: false
    property bool tight: false
    implicitWidth: size
    implicitHeight: size

    SoftShadow {
        visible: root.glow
        anchors.fill: image
        anchors.margins: -padding
        radius: root.size / 2
        blur: 0.35 * root.size
        color: AppPalette.alpha(AppPalette.brandPrimary, 0.22)
    }
    Image {
        id: image
        anchors.fill: parent
        source: root.tight ? "image://brand/logo_tight" : "image://brand/logo"
        fillMode: Image.PreserveAspectFit
        // Decoded at the size shown (times the screen's pixel ratio), not at the file's size.
        sourceSize: Qt.size(Math.ceil(root.size), Math.ceil(root.size))
        smooth: true
        mipmap: true
    }
}

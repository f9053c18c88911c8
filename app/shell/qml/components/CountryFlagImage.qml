import QtQuick
import Vosk.Shell.Core

// The flag of a two-letter country code (any letter case), drawn at build time, with rounded
// corners and a thin border; the globe icon for a code without a flag image ("XX", "", "ZZ"…).
// Usage: CountryFlagImage { code: node.countryCode; width: 32; height: 24; radius: 6 }
// A size drawn at build time (FlagImageProvider::kSizes) is shown without any scaling.
Item {
    id: root
    property string code: ""
    property int radius: 6
    property real borderWidth: 0.5
    property color borderColor: AppPalette.primarySoft
    property color fill: AppPalette.surfaceMuted
    property real globeSize: 16
    readonly property string imageCode: CountryFlag.imageCodeOf(code)
    readonly property bool showsFlag: imageCode !== "" && image.status === Image.Ready

    implicitWidth: 32
    implicitHeight: 24

    Rectangle {
        visible: !root.showsFlag
        anchors.fill: parent
        radius: root.radius
        color: root.fill
    }
    Image {
        id: image
        readonly property int w: Math.round(root.width)
        readonly property int h: Math.round(root.height)
        visible: root.showsFlag
        anchors.fill: parent
        source: root.imageCode !== "" && w > 0 && h > 0 ? "image://flag/" + root.imageCode + "/" + w + "x" + h + "r" + root.radius : ""
        sourceSize: Qt.size(w, h)
        smooth: true
    }
    Icon {
        visible: !root.showsFlag
        anchors.centerIn: parent
        icon: Icons.globe
        size: root.globeSize
        color: AppPalette.textSecondary
    }
    Rectangle {
        visible: root.borderWidth > 0
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: root.borderWidth
        border.color: root.borderColor
    }
}

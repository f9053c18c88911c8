import QtQuick
import Vosk.Shell

// A quick link's icon: the built-in image for a well-known host, else the favicon service's
// image (through the provider, which tells the image's format from its data), else the first
// letter of the name.
Item {
    id: root
    property var link: ({})
    property real letterSize: 17
    readonly property string source: link.asset ? link.asset
                                                : (link.iconUrl ? "image://linkicon/" + encodeURIComponent(link.iconUrl) : "")

    Image {
        id: image
        anchors.fill: parent
        anchors.margins: 4
        source: root.source
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
    }
    Text {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        text: root.link.letter || "?"
        color: AppPalette.primary
        font.pixelSize: root.letterSize
        font.bold: true
    }
}

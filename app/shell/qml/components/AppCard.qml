import QtQuick
import Vosk.Shell.Core

// A surface card with 16 px corners that clips its content to them: the content inside
// `insets`, an optional footer below it, full width; with a tap action the whole card is one
// tap target.
Item {
    id: root
    default property alias content: body.data
    property real insets: 16
    property Component footer: null
    property var tapAction: null
    readonly property real radius: 16
    // Only a footer, or a child closer to the edge than the radius, can reach the rounded
    // corners; everything else stays inside them under a plain rectangular clip, so only
    // those cards pay for drawing their content through the rounded mask.
    readonly property bool masked: footerLoader.item !== null || insets < radius

    implicitWidth: body.childrenRect.width + 2 * insets
    implicitHeight: body.childrenRect.height + 2 * insets + (footerLoader.item ? footerLoader.height : 0)

    Rectangle {
        id: card
        anchors.fill: parent
        radius: root.radius
        color: AppPalette.surface
    }
    Item {
        id: contentLayer
        anchors.fill: parent
        clip: !root.masked
        layer.enabled: root.masked
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: Component { RoundedMask { radius: root.radius } }
        // The layer is drawn opaque: the software renderer leaves a layer's uncovered pixels
        // black instead of clear, and the mask does the rounding anyway.
        Rectangle {
            anchors.fill: parent
            visible: root.masked
            color: AppPalette.surface
        }
        Item {
            id: body
            x: root.insets
            y: root.insets
            width: root.width - 2 * root.insets
            height: childrenRect.height
        }
        Loader {
            id: footerLoader
            sourceComponent: root.footer
            y: body.y + body.height + root.insets
            width: parent.width
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppPalette.textPrimary
        opacity: tap.pressed ? 0.06 : 0
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: root.tapAction !== null && root.tapAction !== undefined
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapAction()
    }
}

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
    readonly property bool hasFooter: footerLoader.item !== null
    // A child at least `radius` from the edges never reaches the rounded corners, so a plain
    // rectangular clip is exact for it; only a footer (always) and a child closer to the edge
    // are drawn through the rounded mask, each in a layer of its own size.
    readonly property bool bodyMasked: insets < radius

    implicitWidth: body.childrenRect.width + 2 * insets
    implicitHeight: body.childrenRect.height + 2 * insets + (hasFooter ? footerLoader.height : 0)

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppPalette.surface
    }
    Item {
        id: bodyArea
        width: root.width
        height: root.hasFooter ? footerArea.y : root.height
        clip: !root.bodyMasked
        layer.enabled: root.bodyMasked
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: Component { RoundedMask { radius: root.radius; roundBottom: !root.hasFooter } }
        // A masked layer is drawn opaque: the software renderer leaves a layer's uncovered
        // pixels black instead of clear, and the mask does the rounding anyway.
        Rectangle {
            anchors.fill: parent
            visible: root.bodyMasked
            color: AppPalette.surface
        }
        Item {
            id: body
            x: root.insets
            y: root.insets
            width: root.width - 2 * root.insets
            height: childrenRect.height
        }
    }
    Item {
        id: footerArea
        y: body.y + body.height + root.insets
        width: root.width
        height: footerLoader.height
        visible: root.hasFooter
        layer.enabled: root.hasFooter
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: Component { RoundedMask { radius: root.radius; roundTop: false } }
        Rectangle {
            anchors.fill: parent
            color: AppPalette.surface
        }
        Loader {
            id: footerLoader
            sourceComponent: root.footer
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

import QtQuick
import Vosk.Shell.Core

// A surface card with 16 px corners: the content inside `insets`, an optional footer below it,
// full width; with a tap action the whole card is one tap target.
Item {
    id: root
    default property alias content: body.data
    property real insets: 16
    property Component footer: null
    property var tapAction: null

    implicitWidth: body.childrenRect.width + 2 * insets
    implicitHeight: body.childrenRect.height + 2 * insets + (footerLoader.item ? footerLoader.height : 0)

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: AppPalette.surface
        clip: true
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
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppPalette.textPrimary
            opacity: tap.pressed ? 0.06 : 0
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: root.tapAction !== null && root.tapAction !== undefined
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapAction()
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core
import Vosk

// The shared dialog card, bound to an AppDialogController: title, message or custom content
// (scrolling when tall), the full-width confirm button and, unless busy, the cancel link.
// A bare dialog's content is the whole card; it answers through `dialogController`.
Rectangle {
    id: root
    property AppDialogController controller
    property real maxHeight: 600
    readonly property bool bare: controller !== null && controller.bare

    width: 360
    height: bare ? Math.min(bareLoader.implicitHeight, maxHeight) : Math.min(layout.implicitHeight + 40, maxHeight)
    radius: 16
    color: bare ? "transparent" : AppPalette.surface

    Loader {
        id: bareLoader
        width: parent.width
        active: root.bare
        Component.onCompleted: if (active) setSource(root.controller.contentUrl, root.controller.contentProperties)
        onLoaded: if (item.hasOwnProperty("dialogController")) item.dialogController = root.controller
    }
    Column {
        id: layout
        visible: !root.bare
        x: 20
        y: 20
        width: root.width - 40
        spacing: 0
        AppText {
            id: titleText
            // A dialog whose content brings its own heading has none here.
            visible: text !== ""
            width: parent.width
            // Whole pixels, so that the content below starts on a pixel line and its clip ends on one.
            height: Math.ceil(implicitHeight)
            text: root.controller ? root.controller.title : ""
            color: AppPalette.textPrimary
            size: 16
            font.weight: Font.DemiBold
            lineHeight: 1.35
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 12
            visible: titleText.visible && (bodyText.text !== "" || contentLoader.status === Loader.Ready)
        }
        Flickable {
            id: scroller
            width: parent.width
            // Whole pixels: content that ends on a fractional line would lose its last row to the clip.
            height: Math.ceil(Math.min(contentHeight, Math.max(60, root.maxHeight - 40 - fixedHeight)))
            readonly property real fixedHeight: 16 * 1.35 + 12 + 20 + 48 + (cancelRow.visible ? 12 + cancelRow.height : 0)
            contentHeight: bodyBox.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            Column {
                id: bodyBox
                width: scroller.width
                AppText {
                    id: bodyText
                    width: parent.width
                    visible: contentLoader.status !== Loader.Ready && text !== ""
                    text: root.controller ? root.controller.message : ""
                    color: AppPalette.textSecondary
                    size: 14
                    lineHeight: 1.4
                    wrapMode: Text.Wrap
                }
                Loader {
                    id: contentLoader
                    width: parent.width
                    active: root.controller !== null && root.controller.contentUrl !== "" && !root.bare
                    Component.onCompleted: if (active) setSource(root.controller.contentUrl, root.controller.contentProperties)
                }
            }
        }
        Item { width: 1; height: 20 }
        PrimaryButton {
            id: confirmButton
            width: parent.width
            expand: true
            label: root.controller && root.controller.confirmLabel !== "" ? root.controller.confirmLabel : (Tr.revision, Tr.tr("common.ok"))
            danger: root.controller ? root.controller.destructive : false
            busy: root.controller ? root.controller.busy : false
            action: function() { root.controller.confirmPressed() }
        }
        Item {
            width: 1
            height: 12
            visible: cancelRow.visible
        }
        Item {
            id: cancelRow
            visible: root.controller !== null && root.controller.hasCancel && !root.controller.busy
            width: parent.width
            height: cancelText.implicitHeight + 8
            AppText {
                id: cancelText
                anchors.centerIn: parent
                text: root.controller && root.controller.cancelLabel !== "" ? root.controller.cancelLabel : (Tr.revision, Tr.tr("common.cancel"))
                color: AppPalette.textSecondary
                size: 14
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.controller.cancelPressed()
            }
        }
    }
}

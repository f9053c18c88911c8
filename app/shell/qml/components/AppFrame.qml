import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The application frame: every page under the window's title bar on the palette's
// background, wrapped in the offline banner, with the overlay that holds dialogs, sheets,
// menus and the toast. QmlUiHost drives it through the functions below.
Item {
    id: root
    property QtObject networkMonitor: null
    property bool showTitleBar: true
    property var closeAction: null
    readonly property alias stack: pages
    readonly property alias overlay: overlayLayer
    // The on-screen keyboard's height over the window, read here once for the toast, the
    // sheets and the dialogs.
    readonly property alias keyboard: keyboardTracker
    readonly property real keyboardInset: keyboardTracker.inset

    KeyboardInset {
        id: keyboardTracker
        window: root.Window.window
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.background
    }
    WindowTitleBar {
        id: titleBar
        visible: root.showTitleBar
        width: parent.width
        z: 2
        closeAction: root.closeAction
    }
    OfflineBanner {
        id: banner
        anchors.top: root.showTitleBar ? titleBar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        monitor: root.networkMonitor
        StackView {
            id: pages
            anchors.fill: parent
        }
    }
    Item {
        id: overlayLayer
        anchors.fill: parent
        z: 10
    }
    ToastLayer {
        z: 20
        keyboardInset: root.keyboardInset
    }

    Component { id: dialogRoute; DialogRoute {} }
    Component { id: sheetRoute; SheetRoute {} }
    Component { id: menuRoute; AnchoredMenu {} }

    function pushPage(url, args) { pages.push(url, args || {}) }
    function replaceAllPages(url, args) { pages.clear(); pages.push(url, args || {}) }
    function popPage() { if (pages.depth > 1) pages.pop() }
    function followKeyboard(route) {
        route.keyboardInset = Qt.binding(function() { return root.keyboardInset })
        return route
    }
    function openDialog(controller) {
        return followKeyboard(dialogRoute.createObject(overlayLayer, { controller: controller, keyboardInset: root.keyboardInset }))
    }
    function openSheet(controller) {
        return followKeyboard(sheetRoute.createObject(overlayLayer, { controller: controller, keyboardInset: root.keyboardInset }))
    }
    // An anchored menu (AnchoredMenuRoute): onResult(value), undefined when dismissed.
    function openMenu(anchorRect, items, onResult) {
        var menu = menuRoute.createObject(overlayLayer, { anchorRect: anchorRect, items: items })
        menu.closed.connect(function(value) { menu.destroy(); if (onResult) onResult(value) })
        menu.forceActiveFocus()
        return menu
    }
}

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
    // The system's text scale (1.0 when it says none) and the one the pages use: clamped to
    // 1.0–1.3 so that no layout has to cope with more.
    property real systemTextScale: 1.0
    readonly property real textScale: Math.min(1.3, Math.max(1.0, systemTextScale > 0 ? systemTextScale : 1.0))
    // How the page that comes next enters: "slide" (420 ms) or "fade" (400 ms).
    property string transition: "slide"
    readonly property int transitionDuration: transition === "fade" ? 400 : 420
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
            readonly property bool fading: root.transition === "fade"
            // The page that comes in slides from the side while the one below moves partly
            // aside, or fades in over it; going back reverses the slide.
            pushEnter: fading ? fadeIn : slideIn
            pushExit: fading ? stayBelow : slideAside
            replaceEnter: fading ? fadeIn : slideIn
            replaceExit: fading ? stayBelow : slideAside
            popEnter: slideBack
            popExit: slideOut
        }
    }
    Transition {
        id: fadeIn
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.transitionDuration; easing.type: Easing.OutCubic }
    }
    Transition {
        id: stayBelow
        PauseAnimation { duration: root.transitionDuration }
    }
    Transition {
        id: slideIn
        NumberAnimation { property: "x"; from: pages.width; to: 0; duration: root.transitionDuration; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slideAside
        NumberAnimation { property: "x"; from: 0; to: -pages.width * 0.3; duration: root.transitionDuration; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slideBack
        NumberAnimation { property: "x"; from: -pages.width * 0.3; to: 0; duration: 420; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slideOut
        NumberAnimation { property: "x"; from: 0; to: pages.width; duration: 420; easing.type: Easing.OutCubic }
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

    // Both return the page (null when it could not be made).
    function pushPage(url, args, transition) {
        root.transition = transition || "slide"
        return pages.push(url, args || {})
    }
    function replaceAllPages(url, args, transition) {
        root.transition = transition || "slide"
        if (pages.depth === 0) return pages.push(url, args || {}, StackView.Immediate)
        return pages.replace(null, url, args || {})
    }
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

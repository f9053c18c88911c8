import QtQuick
import "internal"
import Vosk.Shell.Core

// The application frame: every page under the window's title bar on the palette's
// background, wrapped in the offline banner, with the overlay that holds dialogs, sheets,
// menus and the toast. QmlUiHost drives it through the functions below.
Item {
    id: root
    property QtObject networkMonitor: null
    property bool showTitleBar: true
    property var closeAction: null
    // The system's text scale (1.0 when it says none) and the one every text of the pages
    // uses (AppText): clamped to 1.0–1.3 so that no layout has to cope with more.
    property real systemTextScale: 1.0
    readonly property real textScale: Typography.scale
    onSystemTextScaleChanged: Typography.scale = systemTextScale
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

    // The window clears to the palette's background before every frame, for free: a rectangle of
    // that colour under the pages would be one more full window of fragments each frame with
    // OpenGL on a software rasteriser, where every frame redraws the whole window.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: AppPalette.background
    }
    // The title bar's caption buttons and the toast layer need the font system: they come in
    // just after the first frame, which shows the page alone.
    property bool firstFrameShown: false
    // Out of the frame's own signal: the frame is presented, what waited for it comes next.
    function markFirstFrameShown() { firstFrameShown = true }
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        function onFrameSwapped() { Qt.callLater(root.markFirstFrameShown) }
    }
    Loader {
        id: titleBar
        objectName: "titleBar"
        visible: root.showTitleBar
        width: parent.width
        height: 28
        z: 2
        active: root.firstFrameShown
        source: "WindowTitleBar.qml"
        onLoaded: item.closeAction = Qt.binding(function() { return root.closeAction })
    }
    OfflineBanner {
        id: banner
        anchors.top: root.showTitleBar ? titleBar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        monitor: root.networkMonitor
        PageStack {
            id: pages
            anchors.fill: parent
        }
    }
    Item {
        id: overlayLayer
        anchors.fill: parent
        z: 10
    }
    // Built with the first toast.
    property bool toastShown: false
    Component.onCompleted: {
        Typography.scale = systemTextScale
        toastShown = AppToast.current !== null
    }
    Connections {
        target: AppToast
        enabled: !root.toastShown
        function onCurrentChanged() { root.toastShown = true }
    }
    Loader {
        anchors.fill: parent
        z: 20
        active: root.toastShown
        source: "ToastLayer.qml"
        onLoaded: item.keyboardInset = Qt.binding(function() { return root.keyboardInset })
    }

    // The overlay's routes are compiled on their first use, not with the frame.
    property var routeComponents: ({})
    function routeComponent(file) {
        if (!routeComponents[file]) routeComponents[file] = Qt.createComponent(file)
        return routeComponents[file]
    }

    // Both return the page (null when it could not be made).
    function pushPage(url, args, transition) {
        pages.transition = transition || "slide"
        return pages.push(url, args || {}, false)
    }
    function replaceAllPages(url, args, transition) {
        pages.transition = transition || "slide"
        return pages.replaceAll(url, args || {})
    }
    // The same for a page built ahead of its navigation.
    function pushBuiltPage(page, transition) {
        pages.transition = transition || "slide"
        return pages.pushPage(pages.adopt(page), false)
    }
    function replaceAllWithBuiltPage(page, transition) {
        pages.transition = transition || "slide"
        return pages.replaceAllWith(pages.adopt(page))
    }
    function popPage() { if (pages.depth > 1) pages.pop() }
    function followKeyboard(route) {
        route.keyboardInset = Qt.binding(function() { return root.keyboardInset })
        return route
    }
    function openDialog(controller) {
        return followKeyboard(routeComponent("DialogRoute.qml").createObject(overlayLayer, { controller: controller, keyboardInset: root.keyboardInset }))
    }
    function openSheet(controller) {
        var route = controller.dialog ? "CardDialogRoute.qml" : "SheetRoute.qml"
        return followKeyboard(routeComponent(route).createObject(overlayLayer, { controller: controller, keyboardInset: root.keyboardInset }))
    }
    // An anchored menu (AnchoredMenuRoute): onResult(value), undefined when dismissed.
    function openMenu(anchorRect, items, onResult) {
        var menu = routeComponent("AnchoredMenu.qml").createObject(overlayLayer, { anchorRect: anchorRect, items: items })
        menu.closed.connect(function(value) { menu.destroy(); if (onResult) onResult(value) })
        menu.forceActiveFocus()
        return menu
    }
}

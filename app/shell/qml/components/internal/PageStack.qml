import QtQuick

// The route stack's pages: a page comes in sliding from the side over 420 ms while the one
// below moves partly aside, or fading in over it in 400 ms; going back reverses the slide.
// Pages are opaque: once covered they are hidden, and a page that leaves the stack is
// destroyed after its exit. Plain Qt Quick, so that the first page needs no controls library.
Item {
    id: stack
    property var pages: []
    readonly property int depth: pages.length
    readonly property Item currentItem: pages.length > 0 ? pages[pages.length - 1] : null
    property string transition: "slide"
    readonly property int duration: transition === "fade" ? 400 : 420
    readonly property int backDuration: 420

    // Null (with a warning) when the page cannot be made.
    function create(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("page " + url + ": " + component.errorString())
            return null
        }
        var page = component.createObject(stack, properties || {})
        if (!page) {
            console.warn("page " + url + ": " + component.errorString())
            return null
        }
        page.width = Qt.binding(function() { return stack.width })
        page.height = Qt.binding(function() { return stack.height })
        return page
    }

    // A page built ahead of its navigation (QmlUiHost) is already in the stack, hidden.
    function adopt(page) {
        page.width = Qt.binding(function() { return stack.width })
        page.height = Qt.binding(function() { return stack.height })
        page.visible = true
        return page
    }

    function push(url, properties, immediate) {
        return pushPage(create(url, properties), immediate)
    }

    function pushPage(page, immediate) {
        if (!page) return null
        var below = currentItem
        var list = pages.slice()
        list.push(page)
        pages = list
        enter(page, below, immediate, [])
        return page
    }

    function replaceAll(url, properties) {
        return replaceAllWith(create(url, properties))
    }

    function replaceAllWith(page) {
        if (!page) return null
        var gone = pages
        pages = [page]
        enter(page, gone.length > 0 ? gone[gone.length - 1] : null, gone.length === 0, gone)
        return page
    }

    function pop() {
        if (pages.length <= 1) return
        var top = pages[pages.length - 1]
        pages = pages.slice(0, pages.length - 1)
        var below = currentItem
        below.visible = true
        run(below, top, [{ target: below, property: "x", from: -stack.width * 0.3, to: 0 },
                         { target: top, property: "x", from: 0, to: stack.width }],
            backDuration, [top])
    }

    // The new page comes in over `below`; `gone` are destroyed once it is in.
    function enter(page, below, immediate, gone) {
        if (immediate || !below) {
            page.x = 0
            page.opacity = 1
            finish(page, below, gone)
            return
        }
        var moves = transition === "fade"
                ? [{ target: page, property: "opacity", from: 0, to: 1 }]
                : [{ target: page, property: "x", from: stack.width, to: 0 },
                   { target: below, property: "x", from: 0, to: -stack.width * 0.3 }]
        run(page, below, moves, duration, gone)
    }

    // One transition at a time: a new one first completes the one that runs.
    property real progress: 1
    property var moves: []
    property var whenDone: null
    onProgressChanged: {
        for (var i = 0; i < moves.length; ++i) {
            var m = moves[i]
            m.target[m.property] = m.from + (m.to - m.from) * progress
        }
    }
    NumberAnimation {
        id: animation
        target: stack
        property: "progress"
        from: 0
        to: 1
        easing.type: Easing.OutCubic
        onFinished: stack.settle()
    }

    function settle() {
        var done = whenDone
        if (!done) return
        progress = 1
        moves = []
        whenDone = null
        done()
    }

    function run(shown, covered, list, ms, gone) {
        if (animation.running) animation.stop()
        settle()
        moves = list
        whenDone = function() { finish(shown, covered, gone) }
        animation.duration = ms
        progress = 0
        animation.start()
    }

    function finish(shown, covered, gone) {
        shown.x = 0
        shown.opacity = 1
        for (var i = 0; i < pages.length; ++i) pages[i].visible = pages[i] === currentItem
        if (covered && pages.indexOf(covered) >= 0) covered.x = 0
        for (var j = 0; j < gone.length; ++j) if (pages.indexOf(gone[j]) < 0) gone[j].destroy()
    }
}

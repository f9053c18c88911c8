import QtQuick
import Vosk
import Vosk.Shell

// The feature tour over the whole window: the dark scrim with its spotlight around the current
// control, and the step's card beside it. The spotlight fades in on the first step, glides to
// each next control, and the card follows once it stands still. Tapping the dark area goes on
// as the card's next button does. It reports its fade-out after the end to the tour.
Item {
    id: root
    objectName: "introOverlay"
    required property QtObject tour
    anchors.fill: parent

    property real fade: 0         // eased 0..1
    property real move: 1         // eased 0..1
    property real card: 0
    property bool cardShown: false
    property rect current: Qt.rect(0, 0, 0, 0)
    property rect previous: Qt.rect(0, 0, 0, 0)
    property int seenPosition: -1
    readonly property bool hasRect: current.width > 0 && current.height > 0
    readonly property rect spot: moveAnim.running
        ? Qt.rect(previous.x + (current.x - previous.x) * move, previous.y + (current.y - previous.y) * move,
                  previous.width + (current.width - previous.width) * move,
                  previous.height + (current.height - previous.height) * move)
        : current
    readonly property point cardAt: tour ? tour.cardPosition(current, Qt.size(width, height), tourCard.height) : Qt.point(0, 0)

    opacity: fade
    visible: fade > 0

    NumberAnimation {
        id: fadeAnim
        target: root
        property: "fade"
        duration: 250
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        onFinished: {
            if (root.fade <= 0) {
                if (root.tour.done) root.tour.complete()
            } else if (root.cardShown && !moveAnim.running) {
                cardAnim.restart()
            }
        }
    }
    NumberAnimation {
        id: moveAnim
        target: root
        property: "move"
        from: 0
        to: 1
        duration: 350
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.645, 0.045, 0.355, 1, 1, 1]
        onFinished: {
            root.cardShown = true
            cardAnim.restart()
        }
    }
    NumberAnimation {
        id: cardAnim
        target: root
        property: "card"
        from: 0
        to: 1
        duration: 200
    }

    function fadeTo(value, fromZero) {
        fadeAnim.stop()
        if (fromZero) fade = 0
        fadeAnim.from = fade
        fadeAnim.to = value
        fadeAnim.start()
    }

    function follow() {
        if (!tour.visible) {
            card = 0
            cardShown = false
            cardAnim.stop()
            if (fade > 0 || fadeAnim.running) fadeTo(0, false)
            else if (tour.done) tour.complete()
            return
        }
        if (tour.position === seenPosition) return
        seenPosition = tour.position
        const h = tour.highlight
        if (!hasRect) {
            current = h
            previous = h
            cardShown = true
            card = 0
            fadeTo(1, true)
            return
        }
        card = 0
        cardShown = false
        previous = current
        current = h
        move = 0
        moveAnim.restart()
        if (fade < 1) fadeTo(1, true)
    }

    Connections {
        target: root.tour
        function onChanged() { root.follow() }
    }
    Component.onCompleted: follow()

    // The scrim is four plain bands around the hole's box and a painted item of the box's size
    // for the rounded corners: one painted item over the whole window would hold a window-sized
    // image (twice, with the software renderer) and repaint all of it on every step of a glide.
    Item {
        id: scrim
        objectName: "spotlight"
        anchors.fill: parent
        visible: root.hasRect
        readonly property color color: Qt.rgba(0, 0, 0, 0.7)
        // The hole: the target with a 4 px margin, on whole pixels so the bands meet its box.
        readonly property int holeX: Math.round(root.spot.x) - 4
        readonly property int holeY: Math.round(root.spot.y) - 4
        readonly property int holeW: Math.round(root.spot.width) + 8
        readonly property int holeH: Math.round(root.spot.height) + 8
        Rectangle { color: scrim.color; width: scrim.width; height: Math.max(0, scrim.holeY) }
        Rectangle {
            color: scrim.color
            y: scrim.holeY + scrim.holeH
            width: scrim.width
            height: Math.max(0, scrim.height - y)
        }
        Rectangle { color: scrim.color; y: scrim.holeY; width: Math.max(0, scrim.holeX); height: scrim.holeH }
        Rectangle {
            color: scrim.color
            x: scrim.holeX + scrim.holeW
            y: scrim.holeY
            width: Math.max(0, scrim.width - x)
            height: scrim.holeH
        }
        SpotlightItem {
            x: scrim.holeX
            y: scrim.holeY
            width: scrim.holeW
            height: scrim.holeH
            target: Qt.rect(4, 4, scrim.holeW - 8, scrim.holeH - 8)
            scrimColor: scrim.color
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.fade > 0
        // Taking the hover keeps the controls under the dark area from opening their tips over it.
        hoverEnabled: true
        onClicked: root.tour.next()
    }
    IntroTourCard {
        id: tourCard
        visible: root.cardShown && root.hasRect
        opacity: root.card
        x: root.cardAt.x
        y: root.cardAt.y
        title: (Tr.revision, root.tour ? Tr.tr(root.tour.titleKey) : "")
        body: (Tr.revision, root.tour ? Tr.tr(root.tour.bodyKey) : "")
        position: root.tour ? root.tour.position : 0
        isLast: root.tour ? root.tour.lastStep : false
        nextAction: function() { root.tour.next() }
        skipAction: function() { root.tour.finish() }
    }
}

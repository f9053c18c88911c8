import QtQuick
import Vosk.Shell.Core

// One line in two styles (the first `headLength` characters in the head style) that scrolls
// to its end and back while it does not fit. `overflowReported(bool)` tells the owner.
Item {
    id: root
    property string text: ""
    property int headLength: 0
    property color headColor: AppPalette.textPrimary
    property int headWeight: Font.DemiBold
    property color tailColor: AppPalette.textSecondary
    property int tailWeight: Font.Normal
    property real pixelSize: 13
    readonly property bool overflow: controller.overflow
    signal overflowReported(bool overflow)

    implicitHeight: line.implicitHeight
    clip: true

    function escapeText(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    function styled(s, color, weight) {
        var body = escapeText(s)
        if (weight >= Font.DemiBold) body = "<b>" + body + "</b>"
        return "<font color=\"" + color + "\">" + body + "</font>"
    }

    MarqueeController {
        id: controller
        active: Showing.shown
        viewWidth: root.width
        contentWidth: line.implicitWidth
        textLength: root.text.length
        offset: line.x === 0 ? 0 : -line.x
        onOverflowChanged: function(o) { root.overflowReported(o) }
        onAnimateTo: function(to, durationMs, linear) {
            scroll.stop()
            scroll.to = -to
            scroll.duration = durationMs
            scroll.easing.type = linear ? Easing.Linear : Easing.Bezier
            scroll.easing.bezierCurve = [0.215, 0.61, 0.355, 1, 1, 1]
            scroll.start()
        }
        onJumpTo: function(to) { scroll.stop(); line.x = -to }
    }
    NumberAnimation {
        id: scroll
        target: line
        property: "x"
        onFinished: controller.animationFinished()
    }
    AppText {
        id: line
        textFormat: Text.StyledText
        wrapMode: Text.NoWrap
        size: root.pixelSize
        text: root.styled(root.text.substring(0, root.headLength), root.headColor, root.headWeight)
              + root.styled(root.text.substring(root.headLength), root.tailColor, root.tailWeight)
    }
}

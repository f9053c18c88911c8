import QtQuick
import Vosk
import Vosk.Shell

// The purchase-success card: it scales in with a slight overshoot and fades in, a burst around
// the success badge, the title and body, and the buttons (go home above OK, or OK alone).
Item {
    id: root
    property var dialogController: null
    property string title: ""
    property string body: ""
    property string okLabel: ""
    property string goHomeLabel: ""
    property bool showGoHome: false
    property real entry: 0
    property real burst: 0
    implicitHeight: card.implicitHeight
    Component.onCompleted: { entry = 1; burstAnimation.start() }
    Behavior on entry { NumberAnimation { duration: 480; easing.type: Easing.Linear } }
    NumberAnimation { id: burstAnimation; target: root; property: "burst"; from: 0; to: 1; duration: 1200 }

    SoftShadow {
        anchors.fill: card
        anchors.margins: -padding
        radius: 24
        blur: 24
        offsetY: 10
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.14)
        opacity: card.opacity
        scale: card.scale
    }
    Rectangle {
        id: card
        width: root.width
        implicitHeight: layout.implicitHeight + 48
        height: implicitHeight
        radius: 24
        color: AppPalette.surface
        opacity: fade(root.entry)
        scale: 0.85 + 0.15 * overshoot(root.entry)
        // cubic-bezier(0.175, 0.885, 0.32, 1.275) and (0, 0, 0.58, 1), sampled by their x.
        function bezier(x1, y1, x2, y2, x) {
            var lo = 0, hi = 1, t = x
            for (var i = 0; i < 20; ++i) {
                t = (lo + hi) / 2
                var bx = 3 * (1 - t) * (1 - t) * t * x1 + 3 * (1 - t) * t * t * x2 + t * t * t
                if (bx < x) lo = t; else hi = t
            }
            return 3 * (1 - t) * (1 - t) * t * y1 + 3 * (1 - t) * t * t * y2 + t * t * t
        }
        function overshoot(x) { return x >= 1 ? 1 : bezier(0.175, 0.885, 0.32, 1.275, x) }
        function fade(x) { return x >= 1 ? 1 : bezier(0, 0, 0.58, 1, x) }
        Column {
            id: layout
            x: 24
            y: 24
            width: card.width - 48
            spacing: 10
            SuccessBurstBadge {
                width: parent.width
                progress: root.burst
                particles: celebration.particles
                PurchaseCelebration { id: celebration }
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                color: AppPalette.textPrimary
                size: 18
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.body
                color: AppPalette.textSecondary
                size: 14
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            PrimaryButton {
                objectName: root.showGoHome ? "goHomeButton" : "okButton"
                width: parent.width
                expand: true
                label: root.showGoHome ? root.goHomeLabel : root.okLabel
                action: function() {
                    if (!root.dialogController) return
                    if (root.showGoHome) root.dialogController.confirmPressed(); else root.dialogController.cancelPressed()
                }
            }
            SecondaryButton {
                objectName: "okButton"
                visible: root.showGoHome
                width: parent.width
                expand: true
                label: root.okLabel
                action: function() { if (root.dialogController) root.dialogController.cancelPressed() }
            }
        }
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell

// The big round connect button: a halo painted around a face whose colours, icon and label
// follow the connection state. Holding it shrinks the face; reaching "connected" swells it once,
// an error shakes it.
Item {
    id: root
    property string status: "disconnected"
    property var pressAction: null
    property real size: 200
    property string elapsed: ""
    property bool compact: false
    property string tourAnchor: "intro_connect"

    readonly property color green: "#3DBE7B"
    function lighten(c, t) { return AppPalette.mix(c, "#FFFFFF", t) }
    readonly property var style: {
        switch (status) {
        case "connecting": return { top: lighten(AppPalette.primary, 0.08), bottom: AppPalette.primary, accent: AppPalette.primary,
                                    glow: AppPalette.primary, fg: "#FFFFFF", icon: Icons.sync, border: 0, borderColor: "transparent" }
        case "connected": return { top: lighten(green, 0.10), bottom: green, accent: green, glow: green, fg: "#FFFFFF",
                                   icon: Icons.shield, border: 0, borderColor: "transparent" }
        case "disconnecting": return { top: lighten(AppPalette.textSecondary, 0.05), bottom: AppPalette.textSecondary,
                                       accent: AppPalette.textSecondary, glow: AppPalette.textSecondary, fg: "#FFFFFF",
                                       icon: Icons.syncDisabled, border: 0, borderColor: "transparent" }
        case "error": return { top: lighten(AppPalette.danger, 0.08), bottom: AppPalette.danger, accent: AppPalette.danger,
                               glow: AppPalette.danger, fg: "#FFFFFF", icon: Icons.refresh, border: 0, borderColor: "transparent" }
        default: return { top: AppPalette.surface, bottom: AppPalette.surfaceMuted, accent: AppPalette.textSecondary,
                          glow: AppPalette.primary, fg: AppPalette.textPrimary, icon: Icons.power, border: 1.2,
                          borderColor: AppPalette.primarySoft }
        }
    }

    property real press: 0
    property real shake: 0
    property real pop: 0
    property real spin: 0
    property real ring: ringClock.value
    property real breathe: breatheClock.value
    property string lastStatus: status

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    // Not clipped to its square: the face's shadow and the connected glow reach past it and fade
    // out there; cut at the square they would end in a hard edge.

    Behavior on press { NumberAnimation { duration: 180 } }
    // Each repeating value runs only in the states that show it (the halo and the icon read spin
    // while connecting or disconnecting, ring while connected, breathe while disconnected): a value
    // nobody draws would still repaint the halo on every tick. None runs off screen.
    readonly property bool animating: Showing.shown
    NumberAnimation on spin {
        from: 0; to: 1; duration: 1600; loops: Animation.Infinite
        running: root.animating && (root.status === "connecting" || root.status === "disconnecting")
    }
    // The ripples and the breathing run for hours on a shown home tab: on the shared slow beat.
    AmbientAnimation { id: ringClock; duration: 2400; running: root.animating && root.status === "connected" }
    AmbientAnimation { id: breatheClock; duration: 2800; alternate: true; running: root.animating && root.status === "disconnected" }
    NumberAnimation { id: popAnim; target: root; property: "pop"; from: 0; to: 1; duration: 650 }
    NumberAnimation { id: shakeAnim; target: root; property: "shake"; from: 0; to: 1; duration: 420 }

    onStatusChanged: {
        if (status === lastStatus) return
        lastStatus = status
        if (status === "connected") popAnim.restart()
        else if (status === "error") shakeAnim.restart()
    }

    function easeInOut(t) { return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2 }
    function easeOut(t) { return 1 - Math.pow(1 - t, 3) }

    Item {
        id: stack
        width: root.size
        height: root.size
        x: (root.shake > 0 && root.shake < 1) ? Math.sin(6 * Math.PI * root.shake) * (1 - root.shake) * 8 : 0

        ConnectHaloItem {
            anchors.fill: parent
            status: root.status
            colorA: root.style.accent
            colorB: root.style.glow
            innerRatio: 0.78
            spin: root.spin
            ripple: root.ring
            breath: root.easeInOut(root.breathe)
            burst: root.pop
        }
        ConnectButtonDisc {
            anchors.centerIn: parent
            size: root.size * 0.78
            style: root.style
            status: root.status
            connectedLabel: root.elapsed
            hideLabel: root.compact
            spin: root.spin
            pulse: root.breathe
            scale: (1 - 0.04 * root.press) * ((popAnim.running) ? 1 + 0.06 * root.easeOut(root.pop) * (1 - root.pop) : 1)
            onTapDown: root.press = 1
            onTapCancel: root.press = 0
            onTapped: {
                root.press = 0
                if (root.pressAction) root.pressAction()
            }
        }
    }
}

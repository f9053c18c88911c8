import QtQuick
import Vosk 1.0
import Vosk.Shell

// The face of the connect button: a gradient disc with its border, shadow, glow and top
// highlight, the state icon and, from 80 px on, the label (or the time connected).
Item {
    id: root
    property real size: 156
    property var style: ({})
    property string status: "disconnected"
    property string connectedLabel: ""
    property bool hideLabel: false
    property real spin: 0
    property real pulse: 0
    signal tapDown()
    signal tapCancel()
    signal tapped()

    readonly property bool showLabel: !hideLabel && size >= 80
    readonly property string labelText: (status === "connected" && connectedLabel !== "")
                                        ? connectedLabel : (Tr.revision, Tr.tr(HomeLayout.buttonLabelKey(status)))
    readonly property real iconSize: Math.max(18, Math.min(38, 0.24 * size))

    width: size
    height: size

    SoftShadow {
        anchors.fill: disc
        anchors.margins: -padding
        anchors.verticalCenterOffset: 10
        radius: disc.radius
        blur: 24
        color: Qt.rgba(0, 0, 0, 0.10)
    }
    SoftShadow {
        visible: root.status !== "disconnected"
        anchors.fill: disc
        anchors.margins: -padding
        radius: disc.radius
        blur: root.status === "connected" ? 32 : 22
        spread: root.status === "connected" ? 2 : 0
        color: AppPalette.alpha(root.style.glow, 0.25)
    }
    Rectangle {
        id: disc
        // A new size (the layout giving the button more or less room) grows or shrinks the disc
        // smoothly; its shadows and highlight follow it. The sizes the page passes through while
        // it is first laid out are taken as they come, so the button does not grow in on launch.
        objectName: "connectDisc"
        property bool drawn: false
        anchors.centerIn: parent
        width: root.size
        height: root.size
        radius: width / 2
        Behavior on width { enabled: disc.drawn; NumberAnimation { duration: 360; easing.type: Easing.OutCubic } }
        Behavior on height { enabled: disc.drawn; NumberAnimation { duration: 360; easing.type: Easing.OutCubic } }
        Connections {
            target: root.Window.window
            enabled: !disc.drawn
            function onFrameSwapped() { disc.drawn = true }
        }
        border.width: root.style.border
        border.color: root.style.borderColor
        gradient: Gradient {
            GradientStop { position: 0; color: root.style.top; Behavior on color { ColorAnimation { duration: 360; easing.type: Easing.OutCubic } } }
            GradientStop { position: 1; color: root.style.bottom; Behavior on color { ColorAnimation { duration: 360; easing.type: Easing.OutCubic } } }
        }
    }
    Rectangle {
        // The highlight near the top: white fading out towards the middle, inside the disc;
        // none while disconnected.
        visible: root.status !== "disconnected"
        anchors.fill: disc
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.18) }
            GradientStop { position: 0.55; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: root.showLabel ? 0.06 * root.size : 0
        ConnectButtonStateIcon {
            id: stateIcon
            anchors.horizontalCenter: parent.horizontalCenter
            status: root.status
            icon: root.style.icon
            color: root.style.fg
            size: root.iconSize
            spin: root.spin
            pulse: root.pulse
        }
        AppText {
            objectName: "discLabel"
            visible: root.showLabel
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.size * 0.86)
            horizontalAlignment: Text.AlignHCenter
            // Long labels on a small disc shrink before they are cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            text: root.labelText
            color: root.style.fg
            size: Math.max(11, Math.min(15, 0.09 * root.size))
            font.bold: true
            font.letterSpacing: 0.4
            // A new status (or a new size) eases the label's colour and size over while the
            // icon cross-switches; like the disc, not while the page is first laid out.
            Behavior on color { enabled: disc.drawn; ColorAnimation { duration: 260 } }
            Behavior on size { enabled: disc.drawn; NumberAnimation { duration: 260 } }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        // One circular target: corners outside the disc do not react.
        function inside(m) { var dx = m.x - width / 2, dy = m.y - height / 2; return dx * dx + dy * dy <= width * width / 4 }
        onPressed: function(m) { if (inside(m)) root.tapDown(); else m.accepted = false }
        onCanceled: root.tapCancel()
        onReleased: function(m) { if (containsMouse || inside(m)) root.tapped(); else root.tapCancel() }
    }
}

import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// A plan's buy bar on its gradient: "Buy now", the price and the period; a spinner while busy;
// without an action (or while busy) it takes no taps.
Item {
    id: root
    property color from: AppPalette.primary
    property color to: AppPalette.accent
    property real price: 0
    property string periodLabel: ""
    property string label: ""
    property var action: null
    property bool busy: false
    readonly property bool enabledState: root.action !== null && root.action !== undefined && !root.busy
    implicitHeight: 52
    opacity: root.enabledState || root.busy ? 1 : 0.55
    Rectangle {
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.from }
            GradientStop { position: 1; color: root.to }
        }
    }
    Row {
        anchors.centerIn: parent
        spacing: 10
        visible: !root.busy
        AppText {
            text: root.label !== "" ? root.label : (Tr.revision, Tr.tr("plans.buy"))
            color: "white"
            size: 16
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: WidgetSources.currencySymbol + OrderFormat.money(root.price) + (root.periodLabel !== "" ? " · " + root.periodLabel : "")
            color: Qt.rgba(1, 1, 1, 0.92)
            size: 14
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ArcSpinner {
        visible: root.busy
        anchors.centerIn: parent
        width: 20
        height: 20
        color: "white"
        strokeWidth: 2.4
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: Showing.shown }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabledState
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.action()
    }
}

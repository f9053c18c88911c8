import QtQuick
import Vosk
import Vosk.Shell

// The account's total discount in the plans title; a tap opens where it comes from.
Rectangle {
    id: root
    property int pct: 0
    property var action: null
    // The membership's colours when a membership gives part of the discount, else the brand's.
    property color from: AppPalette.brandAccent
    property color to: AppPalette.brandPrimary
    width: row.implicitWidth + 20
    height: 30
    radius: 15
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: root.from }
        GradientStop { position: 1; color: root.to }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon { icon: "\ue54e"; size: 15; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr("plans.discount.total", { pct: String(root.pct) }))
            size: 12
            font.weight: Font.Bold
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: if (root.action) root.action() }
}

import QtQuick
import Vosk
import Vosk.Shell

// The pill "Get Started" of the last first-run page, drawn like the next button.
Item {
    id: root
    property var action: null
    implicitWidth: row.implicitWidth + 48
    implicitHeight: 48
    scale: mouse.pressed ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }

    SoftShadow {
        anchors.fill: face
        anchors.margins: -padding
        radius: 24
        blur: 12
        offsetY: 4
        color: AppPalette.alpha(AppPalette.primary, 0.3)
    }
    BrandGradient {
        id: face
        anchors.fill: parent
        radius: 24
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr("onboarding.start"))
            color: "white"
            size: 15
            font.weight: Font.DemiBold
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrowForward
            size: 18
            color: "white"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.action) root.action()
    }
}

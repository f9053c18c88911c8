import QtQuick
import Vosk
import Vosk.Shell

// "System proxy has been modified" with a restore button, while the VPN session reports that
// another program changed the system proxy; otherwise it takes no space. Give it the session.
Item {
    id: root
    property QtObject vpn: null
    property ProxyTamperBanner controller: ProxyTamperBanner { vpn: root.vpn }

    visible: controller.shown
    implicitHeight: visible && banner.item ? banner.item.implicitHeight : 0
    // Built only while shown: the home tab nearly always goes without it.
    Loader {
        id: banner
        active: root.visible
        width: root.width
        sourceComponent: Rectangle {
            id: box
            width: root.width
            implicitHeight: Math.max(44, label.implicitHeight + 16)
            radius: 10
            color: AppPalette.alpha(AppPalette.warning, 0.10)
            border.width: 1
            border.color: AppPalette.alpha(AppPalette.warning, 0.30)
            Icon {
                id: mark
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: Icons.warningAmber
                size: 20
                color: AppPalette.warning
            }
            AppText {
                id: label
                anchors.left: mark.right
                anchors.leftMargin: 8
                anchors.right: button.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.revision, Tr.tr("vpn.compat.tampered.banner")
                color: AppPalette.textPrimary
                size: 13
                wrapMode: Text.Wrap
            }
            Rectangle {
                id: button
                objectName: "restoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: restoreText.implicitWidth + 24
                height: 30
                radius: 8
                color: AppPalette.warning
                AppText {
                    id: restoreText
                    anchors.centerIn: parent
                    opacity: root.controller.busy ? 0 : 1  // keeps its place under the ring
                    text: Tr.revision, Tr.tr("vpn.compat.tampered.restore")
                    color: "white"
                    size: 13
                    font.weight: Font.DemiBold
                }
                ArcSpinner {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: root.controller.busy
                    color: "white"
                    strokeWidth: 2
                    RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: Showing.shown }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.controller.busy
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.controller.restore()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The bottom sheet's frame: surface with rounded top corners, a drag handle, the title with a
// close icon, then the content (in a scroll view when scrollable).
Item {
    id: root
    property string title: ""
    property bool dismissible: true
    property string icon: ""
    property string tag: ""
    property bool scrollable: true
    property real maxHeight: 600
    property real bottomInset: 0
    property alias contentItem: holder.data
    readonly property real headerHeight: 16 + 4 + 8 + 44
    property real contentImplicitHeight: 0
    signal closeRequested()

    implicitHeight: Math.min(maxHeight, headerHeight + contentImplicitHeight + 16 + bottomInset)

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: -16   // squares off the bottom corners below the window edge
        radius: 16
        color: AppPalette.surface
    }
    Rectangle {
        id: handle
        visible: root.dismissible
        y: 10
        width: 36
        height: 4
        radius: 2
        anchors.horizontalCenter: parent.horizontalCenter
        color: AppPalette.alpha(AppPalette.textSecondary, 0.35)
    }
    Item {
        id: header
        y: 20
        width: parent.width
        height: 44
        Icon {
            id: headerIcon
            visible: root.icon !== ""
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            icon: root.icon
            size: 22
            color: AppPalette.primary
        }
        AppText {
            id: titleText
            anchors.left: headerIcon.visible ? headerIcon.right : parent.left
            anchors.leftMargin: headerIcon.visible ? 8 : 20
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, closeButton.x - x - 8 - (tagChip.visible ? tagChip.width + 8 : 0))
            text: root.title
            color: AppPalette.textPrimary
            size: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Rectangle {
            id: tagChip
            objectName: "sheetTag"
            visible: root.tag !== ""
            anchors.left: titleText.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 22
            width: tagText.implicitWidth + 16
            radius: 11
            color: AppPalette.alpha(AppPalette.danger, 0.12)
            AppText {
                id: tagText
                anchors.centerIn: parent
                text: root.tag
                color: AppPalette.danger
                size: 12
                font.weight: Font.DemiBold
            }
        }
        Item {
            id: closeButton
            objectName: "sheetClose"
            visible: root.dismissible
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Icon { anchors.centerIn: parent; icon: Icons.close; size: 20; color: AppPalette.textSecondary }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.closeRequested()
            }
        }
    }
    Flickable {
        id: scroller
        anchors.top: header.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset + 12
        contentHeight: holder.childrenRect.height
        interactive: root.scrollable && contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Item {
            id: holder
            width: scroller.width
            height: childrenRect.height
        }
    }
}

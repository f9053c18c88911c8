import QtQuick
import Vosk.Shell
import "AccountIcons.js" as AI

// One tappable row: icon in a rounded square, title, optional second line, optional reply
// pill, trailing chevron (or a switch). While busy a small ring stands in for the icon.
Item {
    id: root
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property string pill: ""
    property bool busy: false
    property bool danger: false
    property bool divider: true
    property var action: null
    property bool hasSwitch: false
    property bool switchValue: false
    property bool switchEnabled: true
    width: parent ? parent.width : 300
    implicitHeight: Math.max(56, texts.implicitHeight + 20)

    Rectangle {
        anchors.fill: parent
        color: AppPalette.textPrimary
        opacity: mouse.pressed ? 0.06 : (mouse.containsMouse ? 0.03 : 0)
    }
    Rectangle {
        id: badge
        x: 14
        width: 32
        height: 32
        radius: 9
        anchors.verticalCenter: parent.verticalCenter
        color: AppPalette.alpha(root.danger ? AppPalette.danger : AppPalette.primary, 0.12)
        Icon {
            anchors.centerIn: parent
            visible: !root.busy
            icon: root.icon
            size: 18
            color: root.danger ? AppPalette.danger : AppPalette.primary
        }
        LoadingSpinner {
            anchors.centerIn: parent
            visible: root.busy
            width: 16
            height: 16
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: trailingRow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            width: parent.width
            text: root.title
            color: root.danger ? AppPalette.danger : AppPalette.textPrimary
            size: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            color: AppPalette.textSecondary
            size: 12
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            id: pillBox
            visible: root.pill !== ""
            anchors.verticalCenter: parent.verticalCenter
            height: 24
            width: pillText.implicitWidth + 18 + 22
            radius: 12
            // The pulse repeats for as long as the pill is shown: on the shared slow beat.
            readonly property real v: pulse.value
            AmbientAnimation { id: pulse; duration: 1200; alternate: true; running: pillBox.Showing.shown }
            color: AppPalette.alpha(AppPalette.primary, 0.14 + 0.06 * v)
            border.width: 0.8
            border.color: AppPalette.alpha(AppPalette.primary, 0.35 + 0.2 * v)
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 4
                Icon { icon: AI.chatUnread; size: 14; color: AppPalette.primary; anchors.verticalCenter: parent.verticalCenter }
                AppText { id: pillText; text: root.pill; color: AppPalette.primary; size: 12; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        AppSwitch {
            visible: root.hasSwitch
            checked: root.switchValue
            interactive: root.switchEnabled && !root.busy
            anchors.verticalCenter: parent.verticalCenter
            onToggled: function(v) { if (root.action) root.action(v) }
        }
        Icon {
            visible: !root.hasSwitch
            icon: AI.chevronRight
            size: 20
            color: AppPalette.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    DividerLine {
        visible: root.divider
        anchors.bottom: parent.bottom
        x: 58
        width: parent.width - 58
        color: AppPalette.alpha(AppPalette.textSecondary, 0.15)
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        z: -1
        hoverEnabled: true
        enabled: !root.busy && (!root.hasSwitch || root.switchEnabled)
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (!root.action) return
            if (root.hasSwitch) root.action(!root.switchValue)
            else root.action()
        }
    }
}

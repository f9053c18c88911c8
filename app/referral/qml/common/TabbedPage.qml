import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral

// A page of two lists under one title: the back button and title, a tab bar, and the two tab
// bodies side by side, switched by a tap on the bar or a swipe. A tab's body is built the first
// time it shows and kept from then on.
Rectangle {
    id: root
    property string title: ""
    property var tabTitles: ["", ""]
    property Component firstTab: null
    property Component secondTab: null
    property int currentIndex: 0
    color: AppPalette.background

    Item {
        id: bar
        width: parent.width
        height: 56
        IconCircleButton {
            id: backButton
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrowBack
            action: function() { ReferralScreens.back() }
        }
        AppText {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
    }
    Item {
        id: tabs
        anchors.top: bar.bottom
        width: parent.width
        height: 44
        Row {
            anchors.fill: parent
            Repeater {
                model: 2
                Item {
                    width: tabs.width / 2
                    height: tabs.height
                    AppText {
                        anchors.centerIn: parent
                        text: root.tabTitles[index]
                        size: 14
                        font.weight: root.currentIndex === index ? Font.Bold : Font.Medium
                        color: root.currentIndex === index ? AppPalette.primary : AppPalette.textSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.currentIndex = index
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: AppPalette.primarySoft
        }
        Rectangle {
            width: 40
            height: 3
            radius: 1.5
            anchors.bottom: parent.bottom
            color: AppPalette.primary
            x: tabs.width / 4 - width / 2 + root.currentIndex * tabs.width / 2
            Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        }
    }
    ListView {
        id: pager
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 260
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        currentIndex: root.currentIndex
        onCurrentIndexChanged: root.currentIndex = currentIndex
        cacheBuffer: width * 2
        model: 2
        delegate: Loader {
            width: pager.width
            height: pager.height
            property bool seen: false
            active: seen || root.currentIndex === index
            onActiveChanged: if (active) seen = true
            sourceComponent: index === 0 ? root.firstTab : root.secondTab
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI

// The unread notices after sign-in, one at a time: the "New notice" tag with the pager, the
// notice's title, date and body, "Got it" and "View all". Both buttons close the card with the
// notices the user paged to.
Item {
    id: root
    property QtObject sheet: null
    property real maxHeight: 600
    property UnreadPopupPager pager: null
    readonly property var notice: pager ? pager.current : ({})
    onNoticeChanged: scroller.contentY = 0
    readonly property real fixedHeight: 20 + headerRow.height + 16 + titleBlock.height + 16 + 1 + 16 + 16
                                        + gotIt.height + 4 + viewAll.height + 16
    // The card only grows while the user pages, so the pager's buttons stay where they were.
    readonly property real natural: fixedHeight + body.implicitHeight
    property real tallest: 0
    onNaturalChanged: tallest = Math.max(tallest, natural)
    implicitHeight: Math.max(tallest, natural)

    Item {
        id: headerRow
        x: 20
        y: 20
        width: parent.width - 40
        height: 32
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            width: tagRow.width + 20
            radius: 13
            color: AppPalette.primary
            Row {
                id: tagRow
                anchors.centerIn: parent
                spacing: 6
                Icon { icon: SI.campaign; size: 15; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    text: (Tr.revision, Tr.tr("notice.popup.newTag"))
                    color: "white"
                    size: 12
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Row {
            visible: root.pager !== null && root.pager.count >= 2
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.pager ? (root.pager.index + 1) + "/" + root.pager.count : ""
                color: AppPalette.textSecondary
                size: 13
            }
            PagerButton { objectName: "popupPrevious"; icon: SI.chevronLeft; enabledState: root.pager !== null && root.pager.canPrevious; onTapped: root.pager.previous() }
            PagerButton { objectName: "popupNext"; icon: SI.chevronRight; enabledState: root.pager !== null && root.pager.canNext; onTapped: root.pager.next() }
        }
    }
    component PagerButton: Rectangle {
        id: button
        property string icon: ""
        property bool enabledState: false
        signal tapped()
        width: 32
        height: 32
        radius: 16
        color: enabledState ? AppPalette.alpha(AppPalette.primary, 0.12) : AppPalette.alpha(AppPalette.textSecondary, 0.08)
        Icon {
            anchors.centerIn: parent
            icon: button.icon
            size: 20
            color: button.enabledState ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.4)
        }
        MouseArea {
            anchors.fill: parent
            enabled: button.enabledState
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
    }
    Column {
        id: titleBlock
        anchors.top: headerRow.bottom
        anchors.topMargin: 16
        x: 20
        width: parent.width - 40
        spacing: 4
        AppText {
            width: parent.width
            text: root.notice.title || ""
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.DemiBold
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
        AppText {
            visible: (root.notice.date || "") !== ""
            text: root.notice.date || ""
            color: AppPalette.alpha(AppPalette.textSecondary, 0.7)
            size: 12
        }
    }
    Rectangle {
        id: divider
        anchors.top: titleBlock.bottom
        anchors.topMargin: 16
        width: parent.width
        height: 1
        color: AppPalette.primarySoft
    }
    Flickable {
        id: scroller
        anchors.top: divider.bottom
        anchors.topMargin: 16
        anchors.bottom: gotIt.top
        anchors.bottomMargin: 16
        x: 20
        width: parent.width - 40
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        NoticeBody {
            id: body
            width: scroller.width - (scroller.contentHeight > scroller.height ? 12 : 0)
            content: root.notice.content || ""
        }
    }
    PrimaryButton {
        id: gotIt
        objectName: "popupGotIt"
        x: 20
        anchors.bottom: viewAll.top
        anchors.bottomMargin: 4
        width: parent.width - 40
        expand: true
        label: (Tr.revision, Tr.tr("notice.popup.gotIt"))
        action: function() { if (root.sheet) root.sheet.close({ action: "acknowledged" }) }
    }
    TextLinkButton {
        id: viewAll
        objectName: "popupViewAll"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        label: (Tr.revision, Tr.tr("notice.popup.viewAll"))
        action: function() { if (root.sheet) root.sheet.close({ action: "viewAll" }) }
    }
}

import QtQuick
import Vosk
import Vosk.Shell

// The first start's three pages ("/onboarding"): paged by swiping, by the next button or the
// dots' pager; "Skip" on the first two and "Get Started" on the last leave for the boot screen
// and never come back. The launch-at-login choice below the pages is the user's agreement to
// the log-on task; it is stored as the pages are left, whichever way.
Rectangle {
    id: page
    objectName: "onboardingPage"
    color: AppPalette.background

    readonly property int currentPage: pager.width > 0 ? Math.max(0, Math.min(2, Math.round(pager.contentX / pager.width))) : 0
    // 1.4 s one way, back and forth, through the ease-in-out curve; shared by the pictures of
    // the first two pages. Runs only while the page is shown.
    property real pulse: pulseBeat.eased
    property bool launchAtStartup: true
    property bool leaving: false

    // On the shared slow beat: the curve is symmetric, so the way back is the way out reversed.
    AmbientAnimation {
        id: pulseBeat
        duration: 1400
        alternate: true
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        running: page.Showing.shown && !page.leaving
    }

    // To the page after the nearest whole page, in 360 ms.
    function next() {
        if (pager.width <= 0) return
        const target = Math.min(2, Math.round(pager.contentX / pager.width) + 1)
        slide.stop()
        slide.from = pager.contentX
        slide.to = target * pager.width
        slide.start()
    }
    function finish() {
        if (leaving) return
        leaving = true
        Desktop.setLaunchAtStartup(page.launchAtStartup)
        AppRoutes.finishOnboarding()
    }

    NumberAnimation {
        id: slide
        target: pager
        property: "contentX"
        duration: 360
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
    }

    Item {
        id: skipArea
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        width: skip.width
        height: 40
        TextLinkButton {
            id: skip
            objectName: "skipLink"
            anchors.verticalCenter: parent.verticalCenter
            visible: page.currentPage < 2
            muted: true
            label: (Tr.revision, Tr.tr("onboarding.skip"))
            action: function() { page.finish() }
        }
    }

    ListView {
        id: pager
        objectName: "pager"
        anchors.top: skipArea.bottom
        anchors.bottom: bottomRow.top
        anchors.bottomMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        flickDeceleration: 4000
        clip: true
        model: 3
        interactive: !slide.running
        onWidthChanged: contentX = page.currentPage * width
        delegate: Item {
            id: slot
            required property int index
            width: pager.width
            height: pager.height
            readonly property var titles: ["onboarding.page1.title", "onboarding.page2.title", "onboarding.page3.title"]
            readonly property var bodies: ["onboarding.page1.body", "onboarding.page2.body", "onboarding.page3.body"]
            readonly property real side: index === 1 ? 8 : 24
            // The picture gives way first when the window is short.
            readonly property real room: height - texts.height - 24
            readonly property real pictureScale: Math.max(0.4, Math.min(1, room / Math.max(1, picture.implicitHeight)))
            readonly property real free: Math.max(0, height - picture.implicitHeight * pictureScale - texts.height)

            Loader {
                id: picture
                objectName: "picture" + slot.index
                x: slot.side + (slot.width - 2 * slot.side - width) / 2
                y: slot.free * 2 / 5 - (height - height * scale) / 2
                width: slot.index === 1 ? slot.width - 2 * slot.side : implicitWidth
                height: implicitHeight
                scale: slot.pictureScale
                sourceComponent: slot.index === 0 ? logoPicture : slot.index === 1 ? mapPicture : connectPicture
            }
            Column {
                id: texts
                x: 24
                y: slot.free * 4 / 5 + picture.implicitHeight * slot.pictureScale
                width: slot.width - 48
                spacing: 10
                AppText {
                    objectName: "title" + slot.index
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: (Tr.revision, Tr.tr(slot.titles[slot.index]))
                    color: AppPalette.textPrimary
                    size: 28
                    font.weight: Font.Bold
                    font.letterSpacing: -0.2
                    lineHeight: 1.2
                }
                AppText {
                    objectName: "body" + slot.index
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: (Tr.revision, Tr.tr(slot.bodies[slot.index]))
                    color: AppPalette.textSecondary
                    size: 15
                    font.weight: Font.Medium
                    lineHeight: 1.6
                }
            }
        }
    }

    Component {
        id: logoPicture
        OnboardingLogoIllustration { pulse: page.pulse }
    }
    Component {
        id: mapPicture
        OnboardingWorldMap { pagePulse: page.pulse; inView: Math.abs(pager.contentX - pager.width) < pager.width }
    }
    Component {
        id: connectPicture
        OnboardingConnectIllustration {}
    }

    Item {
        id: bottomRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        height: 48

        Row {
            id: dots
            objectName: "dots"
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: 3
                Item {
                    required property int index
                    readonly property bool current: index === page.currentPage
                    width: dot.width + 8
                    height: 8
                    Rectangle {
                        id: dot
                        x: 4
                        height: 8
                        radius: 4
                        width: parent.current ? 24 : 8
                        color: parent.current ? AppPalette.primary : AppPalette.alpha(AppPalette.textSecondary, 0.25)
                        Behavior on width { NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }
                        Behavior on color { ColorAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }
                    }
                }
            }
        }

        Item {
            id: launchChoice
            objectName: "launchChoice"
            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            width: choiceRow.implicitWidth + 16
            height: 36
            Row {
                id: choiceRow
                anchors.centerIn: parent
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 5
                    color: page.launchAtStartup ? AppPalette.primary : "transparent"
                    border.width: page.launchAtStartup ? 0 : 1.5
                    border.color: AppPalette.alpha(AppPalette.textSecondary, 0.6)
                    Icon {
                        anchors.centerIn: parent
                        visible: page.launchAtStartup
                        icon: Icons.check
                        size: 14
                        color: "white"
                    }
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr("desktop.launch_at_startup"))
                    color: AppPalette.textSecondary
                    size: 13
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: page.launchAtStartup = !page.launchAtStartup
            }
        }

        Item {
            id: switcher
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: page.currentPage < 2 ? nextButton.width : startButton.width
            height: 48
            OnboardingNextButton {
                id: nextButton
                objectName: "nextButton"
                anchors.right: parent.right
                opacity: page.currentPage < 2 ? 1 : 0
                visible: opacity > 0
                enabled: page.currentPage < 2
                Behavior on opacity { NumberAnimation { duration: 260 } }
                action: function() { page.next() }
            }
            OnboardingStartButton {
                id: startButton
                objectName: "startButton"
                anchors.right: parent.right
                opacity: page.currentPage === 2 ? 1 : 0
                visible: opacity > 0
                enabled: page.currentPage === 2
                Behavior on opacity { NumberAnimation { duration: 260 } }
                action: function() { page.finish() }
            }
        }
    }
}

import QtQuick
import Vosk 1.0
import Vosk.Shell

// The row of entries in the home top bar: support, notifications, TV push, activity, refresh.
Rectangle {
    id: root
    property var home: null
    property var view: null

    readonly property int unread: home ? home.unreadNoticeCount : 0
    readonly property bool unseenReply: home ? home.hasUnseenReply : false
    property real glow: glowClock.value
    AmbientAnimation { id: glowClock; duration: 1200; alternate: true; running: root.Showing.shown && (root.unread > 0 || root.unseenReply) }

    height: 44
    width: row.implicitWidth + 8
    radius: height / 2
    border.width: 1
    border.color: AppPalette.primarySoft
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppPalette.surfaceMuted }
        GradientStop { position: 1; color: AppPalette.mix(AppPalette.surfaceMuted, AppPalette.surface, 0.5) }
    }

    component Divider: Rectangle { width: 1; height: 18; color: AppPalette.alpha(AppPalette.textSecondary, 0.2); anchors.verticalCenter: parent.verticalCenter }
    component Entry: Item {
        id: entry
        property string icon: ""
        property color tone: AppPalette.textPrimary
        property string tooltip: ""
        property string tourAnchor: ""
        property var action: null
        property real iconRotation: 0
        // The bell swings from its top; the refresh arrow turns about its centre.
        property bool swingsFromTop: false
        property string badge: ""
        property bool dot: false
        width: 40
        height: 40
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Rectangle { anchors.fill: parent; radius: 20; color: area.pressed ? AppPalette.alpha(AppPalette.textSecondary, 0.12) : "transparent" }
        Icon { id: glyph; anchors.centerIn: parent; icon: entry.icon; size: 20; color: entry.tone; rotation: entry.iconRotation
                    transformOrigin: entry.swingsFromTop ? Item.Top : Item.Center }
        Rectangle {
            visible: entry.dot || entry.badge !== ""
            x: entry.badge !== "" ? 22 : 26
            y: entry.badge !== "" ? 3 : 8
            height: entry.badge !== "" ? 15 : 8
            width: entry.badge !== "" ? Math.max(15, badgeText.implicitWidth + 8) : 8
            radius: height / 2
            color: AppPalette.danger
            PulsingGlow {
                z: -1
                anchors.fill: parent
                value: root.glow
                color: AppPalette.danger
                radius: parent.radius
                spread: 0.5
                blurFrom: 6
                blurTo: 10
                alphaFrom: 0.35
                alphaTo: 0.7
            }
            AppText { id: badgeText; anchors.centerIn: parent; text: entry.badge; color: "#FFFFFF"; size: 9; font.bold: true }
        }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: if (entry.action) entry.action() }
        LazyToolTip { shown: area.containsMouse && entry.tooltip !== ""; text: entry.tooltip }
    }

    // The bell swings three times during the first 1.4 s of every 4 s while notices are unread
    // (`ring` is the cycle's value, 0 to 1), on the shared beat's half beat: quick enough for a
    // swing, and the still 2.6 s change no property that is drawn, so they cost no frame.
    readonly property real ring: bellClock.value
    AmbientAnimation { id: bellClock; duration: 4000; fine: true; running: root.unread > 0 && root.Showing.shown }
    readonly property real bellAngle: {
        if (ring > 0.35) return 0
        var a = ring / 0.35
        return (1 - a) * 0.35 * Math.sin(6 * Math.PI * a) * 180 / Math.PI
    }

    HomeRefreshEntryController { id: refresher; home: root.home }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Entry {
            tourAnchor: "intro_support"
            icon: Icons.supportAgent
            tone: root.unseenReply ? AppPalette.primary : AppPalette.textPrimary
            dot: root.unseenReply
            tooltip: (Tr.revision, Tr.tr("home.entries.support"))
            action: function() { if (root.view) root.view.showSupportHint() }
        }
        Divider {}
        Entry {
            tourAnchor: "intro_notifications"
            icon: root.unread > 0 ? Icons.bellRinging : Icons.bell
            tone: root.unread > 0 ? AppPalette.primary : AppPalette.textPrimary
            badge: HomeLayout.badgeText(root.unread)
            iconRotation: root.bellAngle
            swingsFromTop: true
            tooltip: (Tr.revision, Tr.tr("home.entries.notifications"))
            action: function() { if (root.view) root.view.openNotifications() }
        }
        Divider {}
        Entry {
            tourAnchor: "intro_tv_push"
            icon: Icons.tv
            tooltip: (Tr.revision, Tr.tr("tv_push.title"))
            action: function() { if (root.view) root.view.openTvPush() }
        }
        Divider {}
        Entry {
            tourAnchor: "intro_activity"
            icon: Icons.ticket
            tooltip: (Tr.revision, Tr.tr("home.entries.activity"))
            action: function() { if (root.view) root.view.openActivity() }
        }
        Divider {}
        Entry {
            icon: Icons.refresh
            tooltip: (Tr.revision, Tr.tr("home.refresh"))
            iconRotation: spinAngle.value
            action: function() { refresher.tap() }
            QtObject { id: spinAngle; property real value: 0 }
            NumberAnimation { target: spinAngle; property: "value"; from: 0; to: 360; duration: 800; loops: Animation.Infinite
                              running: refresher.spinning && Showing.shown; onRunningChanged: if (!running) spinAngle.value = 0 }
        }
    }
}

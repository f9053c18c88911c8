import QtQuick
import Vosk 1.0
import Vosk.Shell
import "../home"

// The signed-in shell ("/shell"): the side rail with the four tabs beside the selected tab's
// page; a page is built the first time its tab is selected and then stays built, only the
// selected one is shown and takes input. A client that sits on the home tab for hours never
// pays for the node list, the plans and the profile it was never asked for. A 2 px bar
// runs along the top while the home data refreshes. `binding` is the route's ShellBinding.
Rectangle {
    id: root
    property var binding: null
    // True while the page is built ahead of the route's navigation, hidden (QmlUiHost).
    property bool builtAhead: false
    // The profile tab belongs to the account screens: the route set-up hands over its address.
    property url profilePageUrl: ""
    // The nodes tab belongs to the node screens, handed over the same way.
    property url nodesPageUrl: ""
    // The plans tab belongs to the store screens, handed over the same way.
    property url plansPageUrl: ""
    // A tab's screen file is loaded on the tab's first visit, not with the shell: loading it
    // compiles the types of every screen it uses, memory a client that stays on the home tab
    // would carry for nothing.
    property var tabComponents: ({})
    function tabPage(tab) {
        const url = tab === 1 ? nodesPageUrl : tab === 2 ? plansPageUrl : tab === 3 ? profilePageUrl : ""
        if (url.toString() === "") return placeholderTab
        if (!tabComponents[tab]) tabComponents[tab] = Qt.createComponent(url)
        return tabComponents[tab]
    }
    readonly property var tabs: binding ? binding.tabs : null
    readonly property var home: binding ? binding.home : null
    readonly property int index: tabs ? tabs.index : 0

    // Settled in a window that clears to the same colour, the page's background would repeat the
    // window's under every frame; it is drawn while the page slides or fades over another page,
    // and in a window of another colour.
    // Outside a window (being torn down) nothing shows it, and the palette may already be gone.
    readonly property bool overWindowBackground: !Window.window || x === 0 && opacity === 1
                                                 && Qt.colorEqual(Window.window.color, AppPalette.background)
    color: overWindowBackground ? "transparent" : AppPalette.background

    // Unselected tabs show outlines, the selected one the filled shape. The icon font has no
    // outlined house or bag: `outlined` draws those glyphs' contours.
    readonly property var items: (Tr.revision, [
        { icon: Icons.home, outlined: true, selectedIcon: Icons.home, label: Tr.tr("tab.home"), badge: false },
        { icon: Icons.language, outlined: false, selectedIcon: Icons.globe, label: Tr.tr("tab.nodes"), badge: false },
        { icon: Icons.shoppingBag, outlined: true, selectedIcon: Icons.shoppingBag, label: Tr.tr("tab.plans"), badge: false },
        { icon: Icons.personOutline, outlined: false, selectedIcon: Icons.person, label: Tr.tr("tab.profile"),
          badge: root.home ? root.home.hasUnseenReply : false }])

    DesktopSideRail {
        id: rail
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        items: root.items
        selectedIndex: root.index
        tapAction: function(i) { if (root.tabs) root.tabs.changeTab(i) }
    }

    Item {
        id: stack
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Repeater {
            model: 4
            Item {
                id: slot
                readonly property bool selected: index === root.index
                property bool visited: false
                Component.onCompleted: if (selected) visited = true
                anchors.fill: parent
                visible: selected
                enabled: selected
                z: selected ? 1 : 0
                TabEntrance {
                    id: entrance
                    anchors.fill: parent
                    held: root.builtAhead
                    Loader {
                        active: slot.selected || slot.visited
                        width: slot.width
                        height: slot.height
                        sourceComponent: index === 0 ? homeTab : active ? root.tabPage(index) : null
                        property int tabIndex: index
                        onLoaded: {
                            if (!item) return
                            if (item.hasOwnProperty("binding")) item.binding = root.binding
                            if (item.hasOwnProperty("openTopUp") && root.binding)
                                item.openTopUp = function() { root.binding.openTopUp() }
                        }
                    }
                }
                onSelectedChanged: {
                    if (!selected) return
                    visited = true
                    if (!root.builtAhead) { entrance.progress = 0; entranceAnim.restart() }
                }
                NumberAnimation { id: entranceAnim; target: entrance; property: "progress"; from: 0; to: 1; duration: 260
                                  easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] }
            }
        }
    }

    Component {
        id: homeTab
        HomePage { binding: root.binding }
    }
    Component {
        id: placeholderTab
        // Tabs whose screens are not in this build: their title and the shared empty state.
        Rectangle {
            id: placeholder
            color: AppPalette.background
            readonly property int tab: parent && parent.tabIndex !== undefined ? parent.tabIndex : 0
            readonly property var keys: ["tab.home", "tab.nodes", "tab.plans", "tab.profile"]
            AppText {
                x: 16; y: 12
                text: (Tr.revision, Tr.tr(placeholder.keys[placeholder.tab]))
                color: AppPalette.textPrimary
                size: 20
                font.bold: true
            }
            EmptyState { anchors.fill: parent; anchors.topMargin: 48; title: (Tr.revision, Tr.tr("common.empty")) }
        }
    }

    TopProgressBar {
        anchors.top: parent.top
        width: parent.width
        active: root.home ? root.home.refreshing : false
    }
}

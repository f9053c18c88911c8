import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "SupportIcons.js" as SI

// "/tickets": the user's tickets, newest first as the service sends them, pull to refresh,
// more pages near the end of the list, and a new ticket while none is open.
SupportPage {
    id: root
    property QtObject controller: SupportScreens.ticketList(root)
    readonly property var cards: root.controller.cards
    title: (Tr.revision, Tr.tr("profile.tickets"))
    actions: Component {
        IconCircleButton {
            objectName: "newTicket"
            visible: !root.controller.hasOpenTicket
            icon: SI.add
            iconColor: AppPalette.primary
            tooltip: (Tr.revision, Tr.tr("tickets.new"))
            action: function() { root.controller.openCreateSheet() }
        }
    }

    RefreshWrapper {
        anchors.fill: parent
        flickable: flick
        minIntervalMs: 60000
        refreshAction: function() { root.controller.refresh() }
        Flickable {
            id: flick
            objectName: "ticketList"
            anchors.fill: parent
            // Always draggable, so that a pull refreshes a short list too.
            contentHeight: Math.max(height + 1, body.height + 24)
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            onContentYChanged: {
                var extent = body.height + 24 - height  // the real content: the extra pixel only lets a pull work
                if (root.cards.length > 0 && extent > 0 && contentY >= extent - 240) root.controller.loadMore()
            }
            Item {
                id: body
                width: Math.min(720, flick.width - 32)
                x: (flick.width - width) / 2
                y: 8
                height: root.cards.length > 0 ? list.height : flick.height * 0.6

                LoadingSpinner {
                    visible: root.cards.length === 0 && root.controller.loading
                    anchors.centerIn: parent
                }
                EmptyState {
                    visible: root.cards.length === 0 && !root.controller.loading
                    width: parent.width
                    height: parent.height
                    icon: SI.supportAgent
                    title: (Tr.revision, Tr.tr("tickets.empty.title"))
                    message: (Tr.revision, Tr.tr("tickets.empty.subtitle"))
                    action: Component {
                        PrimaryButton {
                            objectName: "emptyNewTicket"
                            icon: SI.add
                            label: (Tr.revision, Tr.tr("tickets.new"))
                            action: function() { root.controller.openCreateSheet() }
                        }
                    }
                }
                Column {
                    id: list
                    visible: root.cards.length > 0
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: root.cards
                        TicketCard {
                            width: list.width
                            card: modelData
                            onTapped: root.controller.openTicket(modelData.id)
                        }
                    }
                    TicketListFooter {
                        width: list.width
                        loadingMore: root.controller.loadingMore
                        hasMore: root.controller.hasMore
                    }
                }
            }
        }
    }
}

import QtQuick
import Vosk.Shell

// The home page's subscription card in the form the subscription asks for. It follows the
// registered user service by itself; the page gives the shell route's binding (for the tab
// shell's controller) and the flags of its arrangement: `compact` for the one-row form of
// medium windows, `compactRow` for the short card that shares a row with the node card.
Item {
    id: root
    property var binding: null
    property bool compact: false
    property bool compactRow: false
    property QtObject tabs: binding ? binding.tabs : null
    property SubscriptionCardModel model: SubscriptionCardModel { tabs: root.tabs }

    implicitHeight: compactRow ? shortCard.implicitHeight : (loader.item ? loader.item.implicitHeight : 0)
    Loader {
        id: loader
        active: !root.compactRow
        width: root.width
        sourceComponent: {
            switch (root.model.form) {
            case "skeleton": return skeleton
            case "expired": return expired
            case "active": return active
            default: return empty
            }
        }
    }
    SubscriptionCardShort {
        id: shortCard
        visible: root.compactRow
        anchors.fill: parent
        model: root.model
    }
    Component { id: skeleton; SubscriptionCardSkeleton {} }
    Component { id: empty; SubscriptionCardEmpty { model: root.model } }
    Component { id: expired; SubscriptionCardExpired { model: root.model } }
    Component { id: active; SubscriptionCardActive { model: root.model; compact: root.compact } }
}

import QtQuick
import Vosk.Shell

// The home page's subscription card in the form the subscription asks for. Place it with the
// tab shell's controller (for "browse plans") and the compact flag of the page's arrangement;
// it follows the registered user service by itself.
Item {
    id: root
    property bool compact: false
    property QtObject tabs: null
    property SubscriptionCardModel model: SubscriptionCardModel { tabs: root.tabs }

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    Loader {
        id: loader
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
    Component { id: skeleton; SubscriptionCardSkeleton {} }
    Component { id: empty; SubscriptionCardEmpty { model: root.model } }
    Component { id: expired; SubscriptionCardExpired { model: root.model } }
    Component { id: active; SubscriptionCardActive { model: root.model; compact: root.compact } }
}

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

    implicitHeight: compactRow ? (shortCard.item ? shortCard.item.implicitHeight : 0)
                               : (loader.item ? loader.item.implicitHeight : 0)
    // A form's file is compiled the first time the card takes that form (a subscriber rarely
    // sees the empty or the expired card); the short card is built only in the arrangement that
    // shows it.
    Loader {
        id: loader
        active: !root.compactRow
        width: root.width
        readonly property string form: root.model.form
        onFormChanged: show()
        Component.onCompleted: show()
        function show() {
            switch (form) {
            case "skeleton": setSource("SubscriptionCardSkeleton.qml"); break
            case "expired": setSource("SubscriptionCardExpired.qml", { model: root.model }); break
            case "active": setSource("SubscriptionCardActive.qml", { model: root.model, compact: root.compact }); break
            default: setSource("SubscriptionCardEmpty.qml", { model: root.model })
            }
        }
    }
    Binding {
        target: loader.item
        property: "model"
        value: root.model
        when: loader.item !== null && loader.item.hasOwnProperty("model")
    }
    Binding {
        target: loader.item
        property: "compact"
        value: root.compact
        when: loader.item !== null && loader.item.hasOwnProperty("compact")
    }
    Loader {
        id: shortCard
        active: root.compactRow
        anchors.fill: parent
        sourceComponent: SubscriptionCardShort { model: root.model }
    }
}

import QtQuick

// Where the home page places the subscription card (its own screen work): empty until the card
// lands, then a Loader of SubscriptionCard.qml with `binding` and `compact`.
Item {
    property var binding: null
    property bool compact: false
    property bool compactRow: false
    implicitHeight: 0
}

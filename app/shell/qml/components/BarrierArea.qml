import QtQuick

// The dark area behind a sheet, dialog or card: it takes the pointer's hover and wheel too, so
// the page beneath neither lights up, opens its tips nor scrolls while it is covered.
MouseArea {
    hoverEnabled: true
    onWheel: function(wheel) { wheel.accepted = true }
}

pragma Singleton
import QtQuick
import Vosk 1.0

// Code points of the bundled icon font (Material Icons).
QtObject {
    readonly property string family: IconFont.family  // registers the bundled font on first use
    readonly property string check: "\ue5ca"
    readonly property string priorityHigh: "\ue645"
    readonly property string errorOutline: "\ue001"
    readonly property string infoOutline: "\ue88f"
    readonly property string warningAmber: "\uf083"
    readonly property string checkCircle: "\ue86c"
    readonly property string radioUnchecked: "\ue836"
    readonly property string wifiOff: "\ue648"
    readonly property string refresh: "\ue5d5"
    readonly property string close: "\ue5cd"
    readonly property string minimize: "\ue931"
    readonly property string maximize: "\ue3c6"
    readonly property string restore: "\ue3e0"
    readonly property string expandMore: "\ue5cf"
    readonly property string arrowForward: "\ue5c8"
    readonly property string celebration: "\uea65"
    readonly property string coins: "\ue8e0"
    readonly property string inbox: "\ue156"
    readonly property string search: "\ue8b6"
    readonly property string chevronRight: "\ue5cc"
    readonly property string chevronLeft: "\ue5cb"
    readonly property string shield: "\ue9e0"
    readonly property string language: "\ue894"
    readonly property string mail: "\ue158"
    readonly property string bolt: "\uea0b"
    readonly property string visibility: "\ue8f4"
    readonly property string visibilityOff: "\ue8f5"
    readonly property string contentCopy: "\ue14d"
    readonly property string arrowBack: "\ue5c4"
    readonly property string radioChecked: "\ue837"
    readonly property string devices: "\ue1b1"
}

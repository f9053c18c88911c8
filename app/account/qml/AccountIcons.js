.pragma library
// Code points of the bundled Material Icons font used by the account screens.
var tune = "\ue429"
var language = "\ue894"
var power = "\ue8ac"
var storefront = "\uea12"
var restore = "\ue8b3"
var personAdd = "\ue7fe"
var receipt = "\ue8b0"
var wallet = "\ue850"
var supportAgent = "\uf0e2"
var barChart = "\ue26b"
var personOutline = "\ue7ff"
var lockReset = "\ueade"
var verifiedUser = "\ue8e8"
var devices = "\ue1b1"
var headset = "\ue311"
var description = "\ue873"
var privacyTip = "\uf0dc"
var publicGlobe = "\ue80b"
var logout = "\ue9ba"
var savings = "\ue2eb"
var handshake = "\uebcb"
var add = "\ue145"
var chevronRight = "\ue5cc"
var apple = "\uea80"
var android = "\ue859"
var windows = "\ue30c"
var terminal = "\ueb8e"
var genericDevice = "\ue337"
var moreVert = "\ue5d4"
var edit = "\ue3c9"
var personRemove = "\uef66"
var deleteIcon = "\ue872"
var visibility = "\ue8f4"
var visibilityOff = "\ue8f5"
var copy = "\ue14d"
var info = "\ue88e"
var warning = "\ue002"
var premium = "\ue7af"
var chatUnread = "\uf189"
var autorenew = "\ue863"
var notifications = "\ue7f4"
var dataUsage = "\ue1af"
var vpnKey = "\ue0da"
var back = "\ue5c4"
var check = "\ue5ca"

function platformIcon(kind) {
    switch (kind) {
    case "apple": return apple
    case "android": return android
    case "windows": return windows
    case "linux": return terminal
    case "web": return publicGlobe
    default: return genericDevice
    }
}

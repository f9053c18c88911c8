.pragma library
// Code points of the bundled Material Icons font used by the referral, activity and ledger
// screens, by the names the controllers hand out.
var wallet = "\ue850"
var swap = "\ue8d4"
var bank = "\ue84f"
var bolt = "\uea0b"
var info = "\ue88f"
var giftcard = "\ue8f6"
var qrCode = "\uef6b"
var copy = "\ue14d"
var share = "\ue80d"
var payments = "\uef63"
var timeline = "\ue922"
var receipt = "\uef6e"
var rocket = "\ueb9b"
var android = "\ue859"
var apple = "\uea80"
var windows = "\ue30c"
var linux = "\ueb8e"
var devices = "\ue1b1"
var download = "\uf090"
var groupAdd = "\ue7f0"
var bag = "\uf1cc"
var clock = "\ue8b5"
var ticket = "\ue638"
var megaphone = "\uef49"
var chevronRight = "\ue5cc"
var checkCircle = "\ue86c"
var circle = "\ue836"
var unfold = "\ue5d7"
var tune = "\ue429"
var arrowUp = "\ue5d8"
var arrowDown = "\ue5db"
var chart = "\ue26b"
var handshake = "\uebcb"
var undo = "\ue166"
var autorenew = "\ue863"
var admin = "\uef3d"
var moveDown = "\ueb61"
var add = "\ue145"
var person = "\ue7fd"
var celebration = "\uea65"
var expandMore = "\ue5cf"
var check = "\ue5ca"
var gift = "\ue8f6"

// The glyph of an icon name; the receipt for names this table does not know.
function glyph(name) {
    var table = {
        wallet: wallet, swap: swap, bank: bank, bolt: bolt, giftcard: giftcard, gift: gift, payments: payments,
        receipt: receipt, clock: clock, bag: bag, groupAdd: groupAdd, undo: undo, autorenew: autorenew,
        admin: admin, moveDown: moveDown
    }
    return table[name] !== undefined ? table[name] : receipt
}

// The brand mark of a custom-build platform; a generic device for any other.
function platformGlyph(platform) {
    if (platform === "android_apk") return android
    if (platform === "macos_developerid") return apple
    if (platform === "windows") return windows
    if (platform === "linux") return linux
    return devices
}

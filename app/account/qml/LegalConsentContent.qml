import QtQuick
import Vosk.Account

// The consent dialog's paragraph (its title and buttons are the shared dialog's).
LegalText {
    width: parent ? parent.width : 300
    prefix: "legal.consent.body"
    horizontalAlignment: Text.AlignLeft
}

import QtQuick
import Vosk
import Vosk.Shell
import "AccountIcons.js" as AI

// The language choice: six rows, a check mark on the current one.
Column {
    id: root
    property var sheet
    property QtObject controller
    Repeater {
        model: root.controller ? root.controller.localeOptions : []
        MenuTile {
            width: root.width
            // The globe's ink starts where the sheet's title does (its glyph box has 2 px of
            // margin at this size, the title starts at 20).
            inset: 18
            value: modelData.value
            label: modelData.label
            icon: AI.language
            ticked: modelData.current
            onSelected: function(v) {
                // The sheet goes first: the change remakes these rows, and a callback made in
                // one of them would run after its scope is gone.
                var controller = root.controller
                if (root.sheet) root.sheet.close(v)
                controller.chooseLocale(v, null)
            }
        }
    }
}

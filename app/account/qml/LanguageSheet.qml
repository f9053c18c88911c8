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
            value: modelData.value
            label: modelData.label
            icon: AI.language
            ticked: modelData.current
            onSelected: function(v) {
                root.controller.chooseLocale(v, function() { if (root.sheet) root.sheet.close(v) })
            }
        }
    }
}

import QtQuick
import Vosk.Shell
import "AccountIcons.js" as AI

// A password field with its visibility toggle (an open eye while hidden, a struck-out one
// while shown).
AppTextField {
    id: root
    property bool revealed: false
    obscured: !revealed
    trailing: Component {
        IconCircleButton {
            icon: root.revealed ? AI.visibilityOff : AI.visibility
            iconColor: AppPalette.textSecondary
            action: function() { root.revealed = !root.revealed }
        }
    }
}

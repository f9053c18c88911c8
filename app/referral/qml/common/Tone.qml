import QtQuick
import Vosk.Shell

// The palette colour of a tone name the controllers hand out.
QtObject {
    function of(name) {
        switch (name) {
        case "primary": return AppPalette.primary
        case "accent": return AppPalette.accent
        case "info": return AppPalette.info
        case "success": return AppPalette.success
        case "warning": return AppPalette.warning
        case "danger": return AppPalette.danger
        default: return AppPalette.textSecondary
        }
    }
}

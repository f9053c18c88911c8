import QtQuick
import Vosk.Shell

// The trailing chevron of a settings row that opens something.
Icon {
    icon: Icons.chevronRight
    size: 20
    color: AppPalette.textSecondary
}

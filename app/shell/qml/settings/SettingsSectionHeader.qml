import QtQuick
import Vosk.Shell

// The small bold caption above a settings group.
AppText {
    topPadding: 12
    leftPadding: 4
    color: AppPalette.textSecondary
    size: 13
    font.weight: Font.Bold
}

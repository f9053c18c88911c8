import QtQuick
import Vosk
import Vosk.Shell

// "Save @pct%" beside a billing cycle that costs less per month than the shortest one.
Rectangle {
    id: root
    property int pct: 0
    width: label.implicitWidth + 10
    height: 18
    radius: 9
    color: AppPalette.alpha(AppPalette.textSecondary, 0.10)
    AppText {
        id: label
        anchors.centerIn: parent
        text: (Tr.revision, Tr.tr("plans.save", { pct: String(root.pct) }))
        size: 10
        font.weight: Font.DemiBold
        color: AppPalette.textSecondary
    }
}

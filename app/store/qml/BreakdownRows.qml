import QtQuick
import Vosk
import Vosk.Shell

// A breakdown's rows, a divider and its totals (each {label, value, plain, bold}); the first
// total is the large one.
Column {
    id: root
    property var rows: []
    property var totals: []
    property bool primaryTotal: false
    spacing: 10
    Repeater {
        model: root.rows
        SummaryRow { width: root.width; label: modelData.label; value: modelData.value; plain: !!modelData.plain; bold: !!modelData.bold }
    }
    Item { width: 1; height: 2 }
    Rectangle { width: root.width; height: 1; color: AppPalette.alpha(AppPalette.textSecondary, 0.18) }
    Item { width: 1; height: 2 }
    Repeater {
        model: root.totals
        SummaryRow {
            width: root.width
            label: modelData.label
            value: modelData.value
            plain: !!modelData.plain
            bold: !!modelData.bold
            large: index === 0
            valueColor: index === 0 && root.primaryTotal ? AppPalette.primary : AppPalette.textPrimary
        }
    }
}

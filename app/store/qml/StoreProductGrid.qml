import QtQuick
import Vosk
import Vosk.Store

// The store's top-up products in rows of 2 to 4 (one column per 160 px), each tile 2.2 times
// as wide as high.
Grid {
    id: root
    property StoreTopUpSheetModel model: null
    columns: root.model ? root.model.columns(width) : 2
    columnSpacing: 10
    rowSpacing: 10
    readonly property real cell: (width - (columns - 1) * columnSpacing) / columns
    Repeater {
        model: root.model ? root.model.products : []
        StoreProductTile {
            objectName: "product_" + modelData.productId
            width: root.cell
            height: root.cell / 2.2
            product: modelData
            onTapped: function(id) { root.model.buy(id) }
        }
    }
}

#include "app/shell/components/visible_painted_item.h"

namespace vosk {

void VisiblePaintedItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemVisibleHasChanged) {
    // An empty size is the item's own size. Dropping the node instead is no option: the
    // software renderer keeps walking a node deleted from updatePaintNode.
    setTextureSize(value.boolValue ? QSize() : QSize(1, 1));
    update();
  }
  QQuickPaintedItem::itemChange(change, value);
}

}  // namespace vosk

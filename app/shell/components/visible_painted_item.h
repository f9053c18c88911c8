#pragma once
#include <QQuickPaintedItem>

namespace vosk {

// A painted item that holds no full-size image while it is hidden. The scene graph still asks
// hidden items for their content, and a painted item answers with an image of its full size:
// a page keeps both of its layouts, a button its glows for every state, most of them hidden.
// Hidden, this item's image shrinks to one pixel; shown again, it is painted at full size.
// Subclasses skip their painting while hidden (paint() still runs for the one pixel).
class VisiblePaintedItem : public QQuickPaintedItem {
  Q_OBJECT
 public:
  explicit VisiblePaintedItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
};

}  // namespace vosk

#pragma once
#include <QImage>
#include <QQuickPaintedItem>

namespace vosk {

// A painted item that holds no full-size image while it is hidden. The scene graph still asks
// hidden items for their content, and a painted item answers with an image of its full size:
// a page keeps both of its layouts, a button its glows for every state, most of them hidden.
// Hidden, this item's image shrinks to one pixel; shown again, it is painted at full size.
// Subclasses skip their painting while hidden (paint() still runs for the one pixel).
//
// With the software renderer a shown item keeps one image, not two: Qt's painted-item node hands
// its texture a copy of its image and then paints into the image, so each painted item holds a
// second full-size image that is never drawn. Here the item paints into its own image and the
// texture shares it; the texture is let go before the next paint, so the image is never copied.
// Other renderers keep Qt's painted-item node, which updates one texture in place.
class VisiblePaintedItem : public QQuickPaintedItem {
  Q_OBJECT
 public:
  explicit VisiblePaintedItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
  // Bytes of painted image the item holds with the software renderer (none while hidden).
  qsizetype heldImageBytes() const { return image_.sizeInBytes(); }

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void releaseResources() override;

 private:
  QSGNode* updateSoftwareNode(QSGNode* old);
  QImage image_;
};

}  // namespace vosk

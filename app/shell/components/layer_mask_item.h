#pragma once
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <vector>

class QSGTextureProvider;

namespace vosk {

// Draws a layer of other items (the `source` that `layer.effect` hands over) through a mask
// made of slices: rectangles of the layer, each drawn at its own opacity. Neither renderer lets
// anything here shape a clip or blend a mask, so a mask is cut into slices as fine as it needs
// (down to one device pixel). The slices share one texture, so the default renderer batches
// them; they are rebuilt only when the size, the device pixel ratio or the shape changes.
class LayerMaskItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)

 public:
  struct Slice {
    QRectF rect;  // logical units, in the item
    double opacity = 1;
  };

  explicit LayerMaskItem(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);

 signals:
  void sourceChanged();

 protected:
  // The slices of a w × h item at `dpr` device pixels per logical pixel.
  virtual std::vector<Slice> slices(double w, double h, double dpr) const = 0;
  // For subclasses: a property that shapes the slices changed.
  void reshape();

  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointer<QQuickItem> source_;
  QPointer<QSGTextureProvider> provider_;
  QMetaObject::Connection providerConnection_;
  bool shapeChanged_ = true;
};

}  // namespace vosk

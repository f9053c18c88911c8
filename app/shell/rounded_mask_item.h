#pragma once
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <vector>

class QSGTextureProvider;

namespace vosk {

// Draws a layer of other items (the `source` that `layer.effect` hands over) clipped to a
// rounded rectangle. The software renderer clips to rectangles only and the default renderer
// clips to stencils that nothing here may shape, so the layer's texture is drawn as
// horizontal strips, one per device-pixel row in the corner bands, each as wide as the
// rounded outline at that row's centre. The strips share one texture, so the default
// renderer batches them into a single draw; edges are hard at device-pixel precision.
class RoundedMaskItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

 public:
  explicit RoundedMaskItem(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);
  double radius() const { return radius_; }
  void setRadius(double radius);

  // The visible part of each row band of a w × h rounded rectangle at `dpr` device pixels
  // per logical pixel: full-width middle, inset strips in the corner bands (logical units).
  static std::vector<QRectF> strips(double w, double h, double radius, double dpr);

 signals:
  void sourceChanged();
  void radiusChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointer<QQuickItem> source_;
  QPointer<QSGTextureProvider> provider_;
  double radius_ = 16;
};

}  // namespace vosk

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
  // Which corners are rounded: the top pair, the bottom pair (both by default).
  Q_PROPERTY(bool roundTop READ roundTop WRITE setRoundTop NOTIFY radiusChanged)
  Q_PROPERTY(bool roundBottom READ roundBottom WRITE setRoundBottom NOTIFY radiusChanged)

 public:
  explicit RoundedMaskItem(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);
  double radius() const { return radius_; }
  void setRadius(double radius);
  bool roundTop() const { return roundTop_; }
  void setRoundTop(bool round);
  bool roundBottom() const { return roundBottom_; }
  void setRoundBottom(bool round);

  // The visible part of each row band of a w × h rounded rectangle at `dpr` device pixels
  // per logical pixel: full-width middle, inset strips in the rounded corner bands (logical
  // units), top to bottom.
  static std::vector<QRectF> strips(double w, double h, double radius, double dpr, bool roundTop = true,
                                    bool roundBottom = true);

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
  bool roundTop_ = true;
  bool roundBottom_ = true;
};

}  // namespace vosk

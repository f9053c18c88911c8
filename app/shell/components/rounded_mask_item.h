#pragma once
#include <vector>

#include "app/shell/components/layer_mask_item.h"

namespace vosk {

// Draws a layer of other items clipped to a rounded rectangle. The software renderer clips to
// rectangles only and the default renderer clips to stencils that nothing here may shape, so
// the layer is drawn as horizontal strips, one per device-pixel row in the corner bands, each
// as wide as the rounded outline at that row's centre; edges are hard at device-pixel precision.
class RoundedMaskItem : public LayerMaskItem {
  Q_OBJECT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // Which corners are rounded: the top pair, the bottom pair (both by default).
  Q_PROPERTY(bool roundTop READ roundTop WRITE setRoundTop NOTIFY radiusChanged)
  Q_PROPERTY(bool roundBottom READ roundBottom WRITE setRoundBottom NOTIFY radiusChanged)

 public:
  explicit RoundedMaskItem(QQuickItem* parent = nullptr) : LayerMaskItem(parent) {}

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
  void radiusChanged();

 protected:
  std::vector<Slice> slices(double w, double h, double dpr) const override;

 private:
  double radius_ = 16;
  bool roundTop_ = true;
  bool roundBottom_ = true;
};

}  // namespace vosk

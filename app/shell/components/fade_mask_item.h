#pragma once
#include <vector>

#include "app/shell/components/layer_mask_item.h"

namespace vosk {

// Draws a layer of other items fully up to `fadeFrom` of its width and fading out from there
// to nothing at its right edge (a horizontal opacity mask), one device-pixel column at a time
// in the fading part.
class FadeMaskItem : public LayerMaskItem {
  Q_OBJECT
  Q_PROPERTY(double fadeFrom READ fadeFrom WRITE setFadeFrom NOTIFY fadeFromChanged)

 public:
  explicit FadeMaskItem(QQuickItem* parent = nullptr) : LayerMaskItem(parent) {}

  double fadeFrom() const { return fadeFrom_; }
  void setFadeFrom(double fraction);

  // The slices of a w × h layer: one opaque slice up to the fade, then one column per device
  // pixel at the opacity at its centre, falling linearly from 1 at the fade's start to 0 at w.
  static std::vector<Slice> columns(double w, double h, double fadeFrom, double dpr);

 signals:
  void fadeFromChanged();

 protected:
  std::vector<Slice> slices(double w, double h, double dpr) const override { return columns(w, h, fadeFrom_, dpr); }

 private:
  double fadeFrom_ = 0.82;
};

}  // namespace vosk

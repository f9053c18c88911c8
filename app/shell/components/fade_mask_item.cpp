/*
 * Builds a horizontal fade as mask slices: one opaque block on the left, then columns a device
 * pixel wide whose opacity falls towards the right edge.
 */
#include "app/shell/components/fade_mask_item.h"

#include <algorithm>
#include <cmath>

namespace vosk {

void FadeMaskItem::setFadeFrom(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (fraction == fadeFrom_) return;
  fadeFrom_ = fraction;
  reshape();
  emit fadeFromChanged();
}

std::vector<LayerMaskItem::Slice> FadeMaskItem::columns(double w, double h, double fadeFrom, double dpr) {
  std::vector<Slice> out;
  if (w <= 0 || h <= 0 || dpr <= 0) return out;
  // The fade starts on a device-pixel boundary so that the columns line up with the pixels.
  const double start = std::floor(std::clamp(fadeFrom, 0.0, 1.0) * w * dpr) / dpr;
  if (start > 0) out.push_back({QRectF(0, 0, start, h), 1.0});
  const double span = w - start;
  // The epsilon stops rounding noise from adding a column: 100.0000000001 still gives 100.
  const int count = static_cast<int>(std::ceil(span * dpr - 1e-9));
  for (int i = 0; i < count; ++i) {
    const double left = start + i / dpr;
    const double width = std::min(1 / dpr, w - left);
    const double centre = left + width / 2;
    // Opacity is sampled at the column's centre: a span of 4 at dpr 1 gives 0.875, 0.625, 0.375,
    // 0.125.
    out.push_back({QRectF(left, 0, width, h), std::clamp(1 - (centre - start) / span, 0.0, 1.0)});
  }
  return out;
}

}  // namespace vosk

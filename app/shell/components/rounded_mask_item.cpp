/*
 * Cuts a rectangle with rounded ends into horizontal strips for the layer mask base class. Each
 * setter ignores an equal value, otherwise stores it, calls reshape() and emits the shared
 * radiusChanged. slices() feeds the current fields to the static strips(), which depends on its
 * arguments alone.
 */
#include "app/shell/components/rounded_mask_item.h"

#include <algorithm>
#include <cmath>

namespace vosk {

void RoundedMaskItem::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  reshape();
  emit radiusChanged();
}

void RoundedMaskItem::setRoundTop(bool round) {
  if (round == roundTop_) return;
  roundTop_ = round;
  reshape();
  emit radiusChanged();
}

void RoundedMaskItem::setRoundBottom(bool round) {
  if (round == roundBottom_) return;
  roundBottom_ = round;
  reshape();
  emit radiusChanged();
}

std::vector<QRectF> RoundedMaskItem::strips(double w, double h, double radius, double dpr, bool roundTop,
                                             bool roundBottom) {
  std::vector<QRectF> out;
  if (w <= 0 || h <= 0 || dpr <= 0) return out;
  const int bands = (roundTop ? 1 : 0) + (roundBottom ? 1 : 0);
  // The radius is limited so that the bands fit: for 100 x 40 and radius 30, two bands give
  // min(50, 20) = 20, while a single band keeps 30.
  const double r = bands == 0 ? 0.0 : std::clamp(radius, 0.0, std::min(w / 2, h / bands));
  const int bandRows = static_cast<int>(std::ceil(r * dpr));
  const double band = bandRows / dpr;
  // Row i of a band, counted from the outer edge: the columns whose centres lie inside the arc.
  auto insetOf = [&](int row) {
    const double dy = r - (row + 0.5) / dpr;
    // A fractional radius rounds the band up, so its last row can lie past the arc's centre:
    // radius 10.3 at ratio 1 gives 11 rows, and row 10 has dy = -0.2, hence full width.
    if (dy <= 0) return 0.0;
    const double edge = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    // Rounds to the first column whose centre is inside. For r = 16 at ratio 1, row 0 has dy =
    // 15.5 and edge about 12.03, which gives an inset of 12.
    return std::ceil(edge * dpr - 0.5) / dpr;
  };
  double top = 0, bottom = h;
  if (roundTop) {
    for (int i = 0; i < bandRows; ++i) {
      const double inset = insetOf(i);
      out.emplace_back(inset, i / dpr, w - 2 * inset, 1 / dpr);
    }
    top = band;
  }
  if (roundBottom) bottom = h - band;
  if (bottom > top) out.emplace_back(0, top, w, bottom - top);
  if (roundBottom) {
    // Rows count from the outer edge, so the bottom band runs backwards to keep the strips in
    // top-to-bottom order.
    for (int i = bandRows - 1; i >= 0; --i) {
      const double inset = insetOf(i);
      out.emplace_back(inset, h - (i + 1) / dpr, w - 2 * inset, 1 / dpr);
    }
  }
  return out;
}

std::vector<LayerMaskItem::Slice> RoundedMaskItem::slices(double w, double h, double dpr) const {
  std::vector<Slice> out;
  for (const QRectF& strip : strips(w, h, radius_, dpr, roundTop_, roundBottom_)) out.push_back({strip, 1.0});
  return out;
}

}  // namespace vosk

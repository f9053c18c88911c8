/*
 * Shows the shield by blending cached frames. The setters go through apply, which requests a
 * repaint when the painter reports a visible change; paint then drops the cache if size, density
 * or theme differ, finds the two steps around the current glow, has step render whichever is still
 * missing, and draws one of them or their mix.
 */
#include "app/shell/illustrations/shield_item.h"

#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace vosk {

ShieldItem::ShieldItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ShieldItem::apply(const ShieldPainter& next) {
  // Compared before painter_ is overwritten, or the old and new states would always match.
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  emit changed();
  if (repaint) update();
}

void ShieldItem::setDark(bool v) {
  if (v == painter_.dark) return;
  auto n = painter_;
  n.dark = v;
  apply(n);
}
void ShieldItem::setGlow(double v) {
  if (v == painter_.glow) return;
  auto n = painter_;
  n.glow = v;
  apply(n);
}

namespace {
// The glow is drawn outside the shield, so the shield itself sits 20 px inside the item.
constexpr double kMargin = 20;
}  // namespace

const QImage& ShieldItem::step(int index, QSizeF shield, double dpr) {
  // A null image marks a step not rendered yet; paint must have sized steps_ first.
  QImage& frame = steps_[static_cast<size_t>(index)];
  if (!frame.isNull()) return frame;
  frame = QImage(QSize(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(dpr);
  frame.fill(Qt::transparent);
  QPainter p(&frame);
  p.translate(kMargin, kMargin);
  ShieldPainter{painter_.dark, static_cast<double>(index) / kSteps}.paint(p, shield);
  return frame;
}

void ShieldItem::paint(QPainter* painter) {
  const QSizeF shield(width() - 2 * kMargin, height() - 2 * kMargin);
  if (shield.isEmpty()) return;
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  if (steps_.empty() || stepsSize_ != shield || stepsDpr_ != dpr || stepsDark_ != painter_.dark) {
    // All slots are allocated at once, so the reference from one step call stays valid while the
    // next fills another slot.
    steps_.assign(kSteps + 1, QImage());
    stepsSize_ = shield;
    stepsDpr_ = dpr;
    stepsDark_ = painter_.dark;
  }
  const double position = std::clamp(painter_.glow, 0.0, 1.0) * kSteps;
  // Glow 0.53 gives position 8.48, so lower is 8 and weight 123. At glow 1 the cap keeps lower at
  // 15 and weight becomes 256, which selects step 16 without reading past the end.
  const int lower = std::min(kSteps - 1, static_cast<int>(std::floor(position)));
  const int weight = static_cast<int>(std::lround((position - lower) * 256));  // of the upper step, in 1/256
  if (weight == 0 || weight == 256) {
    painter->drawImage(QPointF(0, 0), step(weight == 0 ? lower : lower + 1, shield, dpr));
    return;
  }
  const QImage& a = step(lower, shield, dpr);
  const QImage& b = step(lower + 1, shield, dpr);
  if (blend_.size() != a.size()) blend_ = QImage(a.size(), QImage::Format_ARGB32_Premultiplied);
  blend_.setDevicePixelRatio(dpr);
  // Premultiplied channels blend linearly; both frames share the layout, so byte by byte.
  const qsizetype bytes = a.sizeInBytes();
  const uchar* pa = a.constBits();
  const uchar* pb = b.constBits();
  uchar* out = blend_.bits();
  const int keep = 256 - weight;
  // The weights add up to 256 and 128 rounds to nearest; the largest sum, 255 * 256 + 128, still
  // shifts down to 255.
  for (qsizetype i = 0; i < bytes; ++i) out[i] = static_cast<uchar>((pa[i] * keep + pb[i] * weight + 128) >> 8);
  painter->drawImage(QPointF(0, 0), blend_);
}

}  // namespace vosk

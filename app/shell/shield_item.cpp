#include "app/shell/shield_item.h"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace vosk {

ShieldItem::ShieldItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ShieldItem::apply(const ShieldPainter& next) {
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

void ShieldItem::paint(QPainter* painter) {
  // The glow is drawn outside the shield, so the shield itself sits 20 px inside the item.
  const double margin = 20;
  const QSizeF shield(width() - 2 * margin, height() - 2 * margin);
  if (shield.isEmpty()) return;
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // 64 glow steps are indistinguishable from a continuous glow and bound the blur work.
  ShieldPainter quantized = painter_;
  quantized.glow = std::round(painter_.glow * 64) / 64;
  if (cache_.isNull() || cachedSize_ != shield || cache_.devicePixelRatio() != dpr || quantized.shouldRepaint(cached_)) {
    cache_ = QImage(QSize(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr))),
                    QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    QPainter p(&cache_);
    p.translate(margin, margin);
    quantized.paint(p, shield);
    cached_ = quantized;
    cachedSize_ = shield;
  }
  painter->drawImage(QPointF(0, 0), cache_);
}

}  // namespace vosk

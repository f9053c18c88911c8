#include "app/shell/illustrations/spotlight_item.h"

namespace vosk {

SpotlightItem::SpotlightItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void SpotlightItem::setTarget(const QRectF& r) {
  if (r == painter_.target) return;
  SpotlightPainter next = painter_;
  next.target = r;
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  emit changed();
  if (repaint) update();
}

void SpotlightItem::setScrimColor(const QColor& c) {
  if (c == painter_.scrim) return;
  painter_.scrim = c;  // takes effect with the next repaint, as the colour is not compared
  emit changed();
}

}  // namespace vosk

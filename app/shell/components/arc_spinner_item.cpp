/*
 * Paints a round-capped arc centred in the item and sized by its shorter side. A setter that
 * changes a value signals it and requests a repaint; nothing here advances the angle.
 */
#include "app/shell/components/arc_spinner_item.h"

#include <QPainter>
#include <cmath>

namespace vosk {

ArcSpinnerItem::ArcSpinnerItem(QQuickItem* parent) : VisiblePaintedItem(parent) {}

void ArcSpinnerItem::setColor(const QColor& c) {
  if (c != color_) color_ = c, emit changed(), update();
}
void ArcSpinnerItem::setStrokeWidth(double v) {
  if (v != strokeWidth_) strokeWidth_ = v, emit changed(), update();
}
void ArcSpinnerItem::setSpan(double v) {
  if (v != span_) span_ = v, emit changed(), update();
}
void ArcSpinnerItem::setRotationDegrees(double v) {
  if (v != rotation_) rotation_ = v, emit changed(), update();
}

void ArcSpinnerItem::paint(QPainter* painter) {
  if (!isVisible()) return;
  const double side = std::min(width(), height());
  if (side <= strokeWidth_) return;
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(color_, strokeWidth_);
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  // The pen straddles its path, so half the stroke is kept free on each side: side 20 with stroke
  // 2 gives an 18-wide box.
  const double inset = strokeWidth_ / 2;
  const QRectF box((width() - side) / 2 + inset, (height() - side) / 2 + inset, side - 2 * inset, side - 2 * inset);
  // drawArc counts sixteenths of a degree counter-clockwise, so negating turns it clockwise: span
  // 270 becomes -4320.
  painter->drawArc(box, static_cast<int>(std::lround(-rotation_ * 16)), static_cast<int>(std::lround(-span_ * 16)));
}

}  // namespace vosk

/*
 * Fills the area with the scrim, leaving a rounded hole 4 units larger than the target on each
 * side.
 */
#include "app/shell/illustrations/spotlight_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace vosk {

void SpotlightPainter::paint(QPainter& painter, QSizeF size) const {
  if (target.isNull() || target.isEmpty()) return;
  QPainterPath path;
  // The hole lies inside both shapes, and an even count stays unfilled.
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(QRectF(QPointF(0, 0), size));
  path.addRoundedRect(target.adjusted(-4, -4, 4, 4), 8, 8);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, scrim);
  painter.restore();
}

}  // namespace vosk

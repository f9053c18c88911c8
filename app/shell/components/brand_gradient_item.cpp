/*
 * Fills the item's area with a diagonal gradient cut to a rounded rectangle, reading the colour
 * stops from the palette at each paint.
 */
#include "app/shell/components/brand_gradient_item.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/shell/theme/app_palette.h"

namespace vosk {

BrandGradientItem::BrandGradientItem(QQuickItem* parent) : VisiblePaintedItem(parent) { setAntialiasing(true); }

void BrandGradientItem::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  emit changed();
  update();
}

void BrandGradientItem::paint(QPainter* painter) {
  if (!isVisible() || width() <= 0 || height() <= 0) return;
  const QRectF area(0, 0, width(), height());
  QLinearGradient gradient(area.topLeft(), area.bottomRight());
  gradient.setStops(AppPalette::brandGradientStops());
  QPainterPath shape;
  // Capped at half the shorter side, so an oversized radius gives a pill: 100 by 40 with radius
  // 999 uses 20.
  const double r = std::min(radius_, std::min(width(), height()) / 2);
  shape.addRoundedRect(area, r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(shape, gradient);
}

}  // namespace vosk

/*
 * Paints a blurred rounded rectangle in one colour from a cached alpha mask. Radius, blur and
 * spread setters go through invalidate(), which drops the mask; colour and offset setters only
 * request a repaint, because paint() applies those two while drawing. paint() takes the item's
 * size less padding() on each side as the shape and rebuilds the mask when it is missing or was
 * made for another size or pixel ratio.
 */
#include "app/shell/components/soft_shadow_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

#include "app/shell/illustrations/soft_blur.h"

namespace vosk {

SoftShadowItem::SoftShadowItem(QQuickItem* parent) : VisiblePaintedItem(parent) {}

double SoftShadowItem::padding() const {
  // One value serves all four sides, so the larger offset counts. With sigma 10, spread 4 and
  // offsets 0 and 6 it is 20 + 4 + 6 = 30. A negative spread shrinks the shape but not the
  // padding.
  return std::ceil(2 * SoftBlur::sigmaForRadius(blur_) + std::max(0.0, spread_) +
                   std::max(std::abs(offsetX_), std::abs(offsetY_)));
}

void SoftShadowItem::invalidate() {
  mask_ = QImage();
  emit changed();
  update();
}

void SoftShadowItem::setColor(const QColor& c) {
  if (c != color_) color_ = c, emit changed(), update();
}
void SoftShadowItem::setRadius(double v) {
  if (v != radius_) radius_ = v, invalidate();
}
void SoftShadowItem::setBlur(double v) {
  if (v != blur_) blur_ = v, invalidate();
}
void SoftShadowItem::setSpread(double v) {
  if (v != spread_) spread_ = v, invalidate();
}
void SoftShadowItem::setOffsetX(double v) {
  if (v != offsetX_) offsetX_ = v, emit changed(), update();
}
void SoftShadowItem::setOffsetY(double v) {
  if (v != offsetY_) offsetY_ = v, emit changed(), update();
}

void SoftShadowItem::paint(QPainter* painter) {
  // Hidden, its image is one pixel: blurring for it would cost the first frame for nothing.
  if (!isVisible()) return;
  const double pad = padding();
  const QSizeF shape(width() - 2 * pad, height() - 2 * pad);
  // An item no larger than twice its padding leaves no shape, and nothing is drawn.
  if (shape.width() <= 0 || shape.height() <= 0 || color_.alpha() == 0) return;
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  if (mask_.isNull() || cacheSize_ != shape || mask_.devicePixelRatio() != dpr) {
    // The shape grown by the spread, in an image with room for the blur on every side.
    const double sigma = SoftBlur::sigmaForRadius(blur_);
    // The offsets are left out: they move the finished mask and must not force a new blur.
    const double room = std::ceil(2 * sigma) + std::max(0.0, spread_);
    const QSizeF logical(shape.width() + 2 * room, shape.height() + 2 * room);
    QImage mask(QSize(static_cast<int>(std::ceil(logical.width() * dpr)), static_cast<int>(std::ceil(logical.height() * dpr))),
                QImage::Format_Alpha8);
    mask.fill(0);
    {
      // The enclosing block ends this painter before the blur works on the same image.
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(dpr, dpr);
      QPainterPath path;
      // With sigma 10 and spread 4, room is 24: the rectangle starts at 20 and is 8 larger than
      // the shape each way, which leaves 20 for the blur.
      const QRectF r(room - spread_, room - spread_, shape.width() + 2 * spread_, shape.height() + 2 * spread_);
      // The corner grows with the spread, capped at half the shorter side, where a square becomes
      // a circle.
      const double rr = std::min(radius_ + spread_, std::min(r.width(), r.height()) / 2);
      path.addRoundedRect(r, rr, rr);
      p.fillPath(path, Qt::black);
    }
    SoftBlur::blurAlpha8(mask, sigma * dpr);
    // Set only after painting: a QPainter on an image with a ratio scales by itself, and p.scale()
    // would then apply twice.
    mask.setDevicePixelRatio(dpr);
    mask_ = std::move(mask);
    room_ = room;
    cacheSize_ = shape;
    ++cacheBuilds_;
  }
  // The coverage drawn first (black), then the colour kept only where it covers.
  const QRectF area(QPointF(pad - room_ + offsetX_, pad - room_ + offsetY_), QSizeF(mask_.size()) / dpr);
  painter->save();
  painter->drawImage(area.topLeft(), mask_);
  painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter->fillRect(area, color_);
  painter->restore();
}

}  // namespace vosk

/*
 * Draws a shield that scales with the given size. The path from outline shapes the glow, the fill
 * and the final stroke, so the three stay aligned. The glow is rendered into an off-screen image,
 * softened by SoftBlur and drawn first, with the fill and the stroke on top.
 */
#include "app/shell/illustrations/shield_painter.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "app/shell/illustrations/soft_blur.h"
#include "app/shell/theme/app_palette.h"

namespace vosk {

// Runs clockwise from the top centre. The left half repeats the right half's fractions mirrored
// (0.65 becomes 0.35), so change both sides together to keep the shield symmetric.
QPainterPath ShieldPainter::outline(QSizeF size) {
  const double w = size.width(), h = size.height();
  QPainterPath p;
  p.moveTo(w / 2, 0);
  p.cubicTo(0.65 * w, 0.06 * h, 0.7 * w, 0.1 * h, w, 0.14 * h);
  p.lineTo(w, 0.48 * h);
  p.cubicTo(w, 0.72 * h, 0.75 * w, 0.88 * h, w / 2, h);
  p.cubicTo(0.25 * w, 0.88 * h, 0, 0.72 * h, 0, 0.48 * h);
  p.lineTo(0, 0.14 * h);
  p.cubicTo(0.3 * w, 0.1 * h, 0.35 * w, 0.06 * h, w / 2, 0);
  p.closeSubpath();
  return p;
}

void ShieldPainter::paint(QPainter& painter, QSizeF size) const {
  const QPainterPath shield = outline(size);
  QLinearGradient shader(QPointF(0, 0), QPointF(size.width(), size.height()));
  shader.setColorAt(0, AppPalette::brandAccent());
  shader.setColorAt(0.5, AppPalette::brandPrimary());
  shader.setColorAt(1, AppPalette::brandInfo());

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // Outer glow: the outline stroked wide and blurred, kept only outside the shield.
  {
    // Room for the blur to fade out: at glow 1 the stroke reaches 2.5 units outwards and the blur
    // about 13 more, which stays within 20.
    const double margin = 20;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage glowImage(QSize(static_cast<int>(std::ceil((size.width() + 2 * margin) * dpr)),
                           static_cast<int>(std::ceil((size.height() + 2 * margin) * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
    // Lets the drawing below use logical units while the image holds device pixels; the blur works
    // on raw pixels, hence its sigma times dpr.
    glowImage.setDevicePixelRatio(dpr);
    glowImage.fill(Qt::transparent);
    {
      QPainter g(&glowImage);
      g.setRenderHint(QPainter::Antialiasing);
      g.translate(margin, margin);
      g.setPen(QPen(QBrush(shader), 3 * glow + 2));
      g.drawPath(shield);
    }
    SoftBlur::blurPremultiplied(glowImage, 5 * dpr);
    QPainterPath outside;
    outside.addRect(QRectF(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin));
    outside = outside.subtracted(shield);
    painter.setClipPath(outside);
    painter.drawImage(QPointF(-margin, -margin), glowImage);
    // The fill and the inner half of the stroke lie inside the shield, where the glow's clip would
    // remove them.
    painter.setClipping(false);
  }

  QColor fill = AppPalette::brandPrimary();
  fill.setAlphaF(dark ? 0.04 : 0.02);
  painter.fillPath(shield, fill);
  painter.setPen(QPen(QBrush(shader), glow * 0.5 + 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shield);
  painter.restore();
}

}  // namespace vosk

/*
 * Draws one frame of a burst as a pure function of progress, particle list and item size. Each
 * dot's own delay turns the overall progress into a local one, which sets its distance from the
 * centre, its fading and its shrinking. No state passes between frames, so any progress can be
 * drawn in any order.
 */
#include "app/shell/illustrations/confetti_painter.h"

#include <QPainter>
#include <cmath>

#include "app/shell/theme/app_palette.h"
#include "app/shell/theme/curves.h"

namespace vosk {

void ConfettiPainter::paint(QPainter& painter, QSizeF size) const {
  if (!particles) return;
  const QPointF m(size.width() / 2, size.height() / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const ConfettiParticle& p : *particles) {
    // With progress 0.575 and a delay of 0.15 this is 0.425 / 0.85 = 0.5.
    const double o = confettiLocalProgress(progress, p.delay);
    // A dot that has not started would otherwise sit at the centre in full size and strength.
    if (o == 0) continue;
    const double t = Curves::easeOutCubic(o);
    // The sinking grows with the square: 4.5 pixels at half way, 18 at the end.
    const QPointF c = m + QPointF(std::cos(p.angle) * p.distance * t, std::sin(p.angle) * p.distance * t + 18 * o * o);
    QColor color = AppPalette::blend(colorA, colorB, p.colorMix);
    color.setAlphaF(color.alphaF() * (1 - o));
    painter.setBrush(color);
    const double radius = p.radius * (1 - 0.3 * o);
    painter.drawEllipse(c, radius, radius);
  }
  painter.restore();
}

void MonoConfettiPainter::paint(QPainter& painter, QSizeF size) const {
  if (!particles) return;
  const QPointF m(size.width() / 2, size.height() / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const ConfettiParticle& p : *particles) {
    const double o = confettiLocalProgress(progress, p.delay);
    if (o == 0) continue;
    const double t = Curves::easeOut(o);
    const QPointF c = m + QPointF(std::cos(p.angle) * p.distance * t, std::sin(p.angle) * p.distance * t);
    QColor c2 = color;
    // Starts at 70 % of the colour's alpha and reaches 0 at the end; half way it is 35 %.
    c2.setAlphaF(color.alphaF() * 0.7 * (1 - o));
    painter.setBrush(c2);
    const double radius = p.radius * (1 - 0.4 * o);
    painter.drawEllipse(c, radius, radius);
  }
  painter.restore();
}

}  // namespace vosk

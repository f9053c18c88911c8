/*
 * Draws one frame of the connect rings from the status and animation values as they stand; nothing
 * is advanced here. paint fits the picture into a square of the item's shorter side, picks the
 * rings for the status and leaves the rotating arc of connecting and disconnecting to
 * paintSpinner, which relies on the antialiasing set there.
 */
#include "app/shell/illustrations/connect_halo_painter.h"

#include <QConicalGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/shell/theme/curves.h"

namespace vosk {
namespace {
constexpr double kPi = std::numbers::pi;

// Replaces the colour's own alpha rather than scaling it.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
  return c;
}

void ring(QPainter& p, QPointF c, double radius, double width, const QColor& color) {
  p.setPen(QPen(color, width));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, radius, radius);
}

double toDegrees(double radians) { return radians * 180.0 / kPi; }
}  // namespace

ConnectHaloPainter::Status ConnectHaloPainter::statusFromName(const QString& name) {
  if (name == QLatin1String("connecting")) return Status::connecting;
  if (name == QLatin1String("connected")) return Status::connected;
  if (name == QLatin1String("disconnecting")) return Status::disconnecting;
  if (name == QLatin1String("error")) return Status::error;
  return Status::disconnected;
}

void ConnectHaloPainter::paint(QPainter& painter, QSizeF size) const {
  const double s = std::min(size.width(), size.height());
  const QPointF m(s / 2, s / 2);
  const double r = s * innerRatio / 2;
  // Sizes mix a share of the side with fixed pixels: side 200 at ratio 0.78 gives r = 78 and bigR
  // = 85.
  const double bigR = r + 7;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (status) {
    case Status::disconnected: {
      // As breath goes from 0 to 1 this ring widens and fades out while the disc below strengthens
      // from 0.05 to 0.15.
      ring(painter, m, r + 4 + breath * s * 0.08, 1.2, withOpacity(colorB, (1 - breath) * 0.28));
      QRadialGradient g(m, s / 2);
      g.setColorAt(0.4, withOpacity(colorB, breath * 0.1 + 0.05));
      g.setColorAt(1, withOpacity(colorB, 0));
      painter.setPen(Qt::NoPen);
      painter.setBrush(g);
      painter.drawEllipse(m, s / 2, s / 2);
      break;
    }
    case Status::connecting:
      ring(painter, m, bigR, 3, withOpacity(colorA, 0.18));
      paintSpinner(painter, s, bigR, spin * 2 * kPi, 3 * kPi / 4, 1);
      break;
    case Status::connected: {
      for (int k = 0; k < 2; ++k) {
        // The ripples run half a period apart: ripple 0.7 puts them at 0.7 and 0.2. Opacity falls
        // to zero towards the wrap, so a ring doesn't vanish abruptly.
        const double mm = std::fmod(k * 0.5 + ripple, 1.0);
        ring(painter, m, r + 4 + s * 0.1 * mm, 1.5, withOpacity(colorA, (1 - mm) * 0.45));
      }
      if (burst > 0 && burst < 1) {
        const double b = Curves::easeOut(burst);
        ring(painter, m, r + 4 + s * b * 0.22, (1 - b) * 2.5 + 0.5, withOpacity(colorA, 0.7 * (1 - b)));
      }
      break;
    }
    case Status::disconnecting:
      ring(painter, m, bigR, 3, withOpacity(colorA, 0.14));
      // The negated angle turns the arc counter-clockwise, but its sweep stays positive, so the
      // head dot remains at the clockwise end.
      paintSpinner(painter, s, bigR, -spin * 2 * kPi, kPi / 2, 0.7);
      break;
    case Status::error: {
      QPen pen(colorA, 3);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      const QRectF box(m.x() - bigR, m.y() - bigR, 2 * bigR, 2 * bigR);
      // Clockwise angles (y down) become Qt's counter-clockwise sixteenths of a degree.
      const double start = -2.0420352248333655, sweep = 0.9424777960769379;
      // The start becomes 117° (1872) and the sweep -54° (-864), which centres the arc on the top.
      painter.drawArc(box, static_cast<int>(std::lround(-toDegrees(start) * 16)),
                      static_cast<int>(std::lround(-toDegrees(sweep) * 16)));
      break;
    }
  }
  painter.restore();
}

void ConnectHaloPainter::paintSpinner(QPainter& painter, double side, double radius, double angle, double sweep,
                                      double strength) const {
  painter.save();
  painter.translate(side / 2, side / 2);
  painter.rotate(toDegrees(angle));
  // A sweep gradient over [0, sweep + 0.06] clockwise. Qt's conical gradient runs
  // counter-clockwise from its start, so clockwise angle a sits at position 1 - a / 2π.
  const double span = (sweep + 0.06) / (2 * kPi);
  // For a sweep of 3π/4 the span is about 0.385: the tail at position 1 is transparent, 0.769 has
  // a quarter of the strength and 0.621 all of it, just before the head at 0.625. Position 0 is
  // transparent too, so no colour shows across the seam at the tail.
  QConicalGradient g(QPointF(0, 0), 0);
  g.setColorAt(0.0, withOpacity(colorA, 0));
  g.setColorAt(std::max(0.0, 1 - span) * 0.999, withOpacity(colorA, strength));
  g.setColorAt(1 - span * 0.985, withOpacity(colorA, strength));
  g.setColorAt(1 - span * 0.6, withOpacity(colorA, 0.25 * strength));
  g.setColorAt(1.0, withOpacity(colorA, 0));
  QPen pen(QBrush(g), 3);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0,
                  static_cast<int>(std::lround(-toDegrees(sweep) * 16)));
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(colorA, strength));
  // With y pointing down, a positive angle is clockwise, so this lands on the arc's end; radius
  // 1.6 just covers the 3-pixel stroke's flat cut.
  painter.drawEllipse(QPointF(radius * std::cos(sweep), radius * std::sin(sweep)), 1.6, 1.6);
  painter.restore();
}

}  // namespace vosk

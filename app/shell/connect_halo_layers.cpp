/*
 * Composes the halo's rings, and when disconnected also a soft disc, pixel by pixel in a reused
 * scratch image that reaches the painter in one draw. Statuses that handles() rejects go to
 * ConnectHaloPainter instead. paint() sizes and clears the scratch first, since ring() blends into
 * whatever it holds; prepareDisc() caches the gradient disc between frames. Scratch coordinates
 * are device pixels, while the halo's measures are logical and are multiplied by the ratio on the
 * way in.
 */
#include "app/shell/connect_halo_layers.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "app/shell/curves.h"

namespace vosk {
namespace {

// The share of a unit pixel (centred on the origin) on the side n·p <= t of a straight edge with
// unit normal n, given a = max(|nx|, |ny|) and b = min(|nx|, |ny|).
double halfPlaneCoverage(double a, double b, double t) {
  // The distance from the pixel's centre to its farthest corner along the normal: 0.5 for an
  // upright edge, about 0.707 for a diagonal one. Beyond it the pixel lies wholly on one side.
  const double reach = (a + b) / 2;
  if (t <= -reach) return 0;
  if (t >= reach) return 1;
  // For a nearly axis-aligned edge the corner formulas below would divide by almost zero, and the
  // area is linear anyway.
  if (b < 1e-6) return 0.5 + t / a;
  const double knee = (a - b) / 2;
  if (t < -knee) {
    // The edge cuts off just a corner, a triangle of area u² / (2ab). For a diagonal edge at t =
    // -0.2, u is about 0.507 and the share about 0.257.
    const double u = t + reach;
    return u * u / (2 * a * b);
  }
  // Between the knees the edge crosses two opposite sides, so the area grows linearly with t.
  if (t <= knee) return 0.5 + t / a;
  const double u = reach - t;
  return 1 - u * u / (2 * a * b);
}

}  // namespace

bool ConnectHaloLayers::handles(ConnectHaloPainter::Status status) {
  return status == ConnectHaloPainter::Status::disconnected || status == ConnectHaloPainter::Status::connected;
}

void ConnectHaloLayers::paint(QPainter& painter, const ConnectHaloPainter& halo, QSizeF size, double dpr) {
  if (!handles(halo.status)) {
    halo.paint(painter, size);
    return;
  }
  const double s = std::min(size.width(), size.height());
  if (s <= 0) return;
  // The whole item: a wide burst ring reaches past the square the rings are centred in.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
  if (scratch_.size() != pixels || dpr_ != dpr) {
    scratch_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    dpr_ = dpr;
    // Forces prepareDisc() to rebuild: it compares only side and colour, but the disc also depends
    // on the scratch size and the ratio.
    discSide_ = -1;
  }
  scratch_.fill(Qt::transparent);
  const double c = s / 2 * dpr;  // the centre (on both axes), in device pixels
  const double r = s * halo.innerRatio / 2;
  auto drawRing = [&](double radius, double width, const QColor& color, double opacity) {
    ring(c, c, radius * dpr, width * dpr, color, std::clamp(opacity, 0.0, 1.0));
  };

  painter.save();
  // Cancels a painter scale of dpr, so one scratch pixel lands on one device pixel; smoothing is
  // turned off so that the pixels are copied unblended.
  painter.scale(1 / dpr, 1 / dpr);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (halo.status == ConnectHaloPainter::Status::disconnected) {
    // At breath 0 the ring sits 4 outside r with opacity 0.28; at breath 1 it is 0.08 of the side
    // farther out and has faded away.
    drawRing(r + 4 + halo.breath * s * 0.08, 1.2, halo.colorB, (1 - halo.breath) * 0.28);
    prepareDisc(s, halo.colorB);
    // The disc goes over the ring at the gradient's own 8-bit strength (a painter opacity this
    // faint would round by a tenth), composed here so that the frame stays one blit.
    const int strength = static_cast<int>(std::lround(std::clamp(halo.breath * 0.1 + 0.05, 0.0, 1.0) * 255));
    // The strength as a 16-bit fixed-point factor. Breath 1 gives strength 38 and scale 9766,
    // which maps an alpha of 255 to (255 * 9766 + 32768) >> 16 = 38.
    const int scale = (strength * 65536 + 127) / 255;
    const int rows = std::min(disc_.height(), scratch_.height()), columns = std::min(disc_.width(), scratch_.width());
    for (int y = 0; y < rows; ++y) {
      const auto* disc = reinterpret_cast<const QRgb*>(disc_.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(scratch_.scanLine(y));
      for (int x = 0; x < columns; ++x) {
        if (!disc[x]) continue;
        const QRgb d = disc[x], under = out[x];
        const int da = (qAlpha(d) * scale + 32768) >> 16, keep = 255 - da;
        // Source-over on premultiplied pixels: the colour channels take the same factor as alpha,
        // and the pixel below keeps its remaining share. The cap absorbs rounding above 255.
        auto mix = [&](int dc, int uc) { return std::min(255, ((dc * scale + 32768) >> 16) + (uc * keep + 127) / 255); };
        out[x] = qRgba(mix(qRed(d), qRed(under)), mix(qGreen(d), qGreen(under)), mix(qBlue(d), qBlue(under)), da + (qAlpha(under) * keep + 127) / 255);
      }
    }
    painter.drawImage(QPoint(0, 0), scratch_);
  } else {
    for (int k = 0; k < 2; ++k) {
      // Two ripples half a cycle apart: ripple 0.7 gives phases 0.7 and 0.2. Each fades to nothing
      // as it reaches its farthest radius, so the wrap back to 0 hides its jump outwards.
      const double mm = std::fmod(k * 0.5 + halo.ripple, 1.0);
      drawRing(r + 4 + s * 0.1 * mm, 1.5, halo.colorA, (1 - mm) * 0.45);
    }
    // Both ends are excluded, so a burst resting at 0 or 1 draws no ring.
    if (halo.burst > 0 && halo.burst < 1) {
      const double b = Curves::easeOut(halo.burst);
      // As b goes from 0 to 1 the ring thins from 3 to 0.5 and fades from 0.7 to 0.
      drawRing(r + 4 + s * b * 0.22, (1 - b) * 2.5 + 0.5, halo.colorA, 0.7 * (1 - b));
    }
    painter.drawImage(QPoint(0, 0), scratch_);
  }
  painter.restore();
}

void ConnectHaloLayers::ring(double cx, double cy, double radius, double width, const QColor& color,
                             double opacity) {
  if (opacity <= 0 || width <= 0) return;
  const double outer = radius + width / 2, inner = radius - width / 2;
  // Pixels whose centre lies within a pixel's diagonal of either edge can be touched.
  const double reachOut = outer + 0.75, reachIn = std::max(0.0, inner - 0.75);
  const float red = static_cast<float>(color.redF()), green = static_cast<float>(color.greenF()),
              blue = static_cast<float>(color.blueF());
  const double alpha = opacity;  // the painter replaces the colour's own alpha
  const int w = scratch_.width(), h = scratch_.height();
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - reachOut))),
            y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + reachOut)));
  auto shade = [&](QRgb* line, int x, double py) {
    const double px = x + 0.5 - cx;
    const double d = std::sqrt(px * px + py * py);
    if (d > reachOut || d < reachIn) return;
    // The direction from the centre to the pixel is the edge's normal. By symmetry only the larger
    // and smaller components matter; at the exact centre there is no direction, so the upright
    // default stays.
    double a = 1, b = 0;
    if (d > 1e-9) {
      a = std::abs(px) / d;
      b = std::abs(py) / d;
      if (a < b) std::swap(a, b);
    }
    // Within one pixel both arcs count as straight edges, and the band is the share inside the
    // outer less the share inside the inner. A band 0.5 wide centred on a pixel with an upright
    // edge gives 0.75 - 0.25 = 0.5, so thin rings fade instead of breaking up.
    const double coverage = halfPlaneCoverage(a, b, outer - d) - halfPlaneCoverage(a, b, inner - d);
    const float sa = static_cast<float>(alpha * coverage);
    if (sa <= 0) return;
    const QRgb dst = line[x];
    const float keep = 1 - sa;
    const auto channel = [&](float src, int under) {
      // The scratch is premultiplied, so the source channel is multiplied by its coverage here;
      // alpha goes through the same formula with a source of 1.
      return std::min(255, static_cast<int>(src * sa * 255 + under * keep + 0.5f));
    };
    line[x] = qRgba(channel(red, qRed(dst)), channel(green, qGreen(dst)), channel(blue, qBlue(dst)),
                    channel(1, qAlpha(dst)));
  };
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5 - cy;
    auto* line = reinterpret_cast<QRgb*>(scratch_.scanLine(y));
    const double outerSpan = std::sqrt(std::max(0.0, reachOut * reachOut - py * py));
    // -1 marks a row that misses the hole and has to be shaded in one run.
    const double innerSpan = py * py < reachIn * reachIn ? std::sqrt(reachIn * reachIn - py * py) : -1;
    const int left = std::max(0, static_cast<int>(std::floor(cx - outerSpan - 1)));
    const int right = std::min(w - 1, static_cast<int>(std::ceil(cx + outerSpan + 1)));
    if (innerSpan < 0) {
      for (int x = left; x <= right; ++x) shade(line, x, py);
      continue;
    }
    // Skip the hole: only the two stretches crossing the band.
    const int holeLeft = static_cast<int>(std::ceil(cx - innerSpan + 1)), holeRight = static_cast<int>(std::floor(cx + innerSpan - 1));
    for (int x = left; x <= std::min(right, holeLeft - 1); ++x) shade(line, x, py);
    for (int x = std::max(left, holeRight + 1); x <= right; ++x) shade(line, x, py);
  }
}

void ConnectHaloLayers::prepareDisc(double side, const QColor& color) {
  if (side == discSide_ && color == discColor_ && !disc_.isNull()) return;
  discSide_ = side;
  discColor_ = color;
  disc_ = QImage(scratch_.size(), QImage::Format_ARGB32_Premultiplied);
  disc_.fill(Qt::transparent);
  QPainter p(&disc_);
  p.scale(dpr_, dpr_);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF m(side / 2, side / 2);
  QColor full = color;
  // Kept at full opacity because paint() applies the breathing strength; a changing breath
  // therefore needs no new gradient.
  full.setAlphaF(1);
  QColor clear = color;
  clear.setAlphaF(0);
  QRadialGradient g(m, side / 2);
  // Solid out to 0.4 of the radius, then fading to clear at the rim: for a side of 200, solid to
  // 40 and gone at 100.
  g.setColorAt(0.4, full);
  g.setColorAt(1, clear);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(m, side / 2, side / 2);
}

}  // namespace vosk

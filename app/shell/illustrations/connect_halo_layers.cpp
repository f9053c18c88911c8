#include "app/shell/illustrations/connect_halo_layers.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "app/shell/theme/curves.h"

namespace vosk {
namespace {

// The share of a unit pixel (centred on the origin) on the side n·p <= t of a straight edge with
// unit normal n, given a = max(|nx|, |ny|) and b = min(|nx|, |ny|).
double halfPlaneCoverage(double a, double b, double t) {
  const double reach = (a + b) / 2;
  if (t <= -reach) return 0;
  if (t >= reach) return 1;
  if (b < 1e-6) return 0.5 + t / a;
  const double knee = (a - b) / 2;
  if (t < -knee) {
    const double u = t + reach;
    return u * u / (2 * a * b);
  }
  if (t <= knee) return 0.5 + t / a;
  const double u = reach - t;
  return 1 - u * u / (2 * a * b);
}

// The same for an edge of unit normal n, the pixel centre lying t inside it.
double edgeCoverage(double nx, double ny, double t) {
  const double a = std::max(std::abs(nx), std::abs(ny)), b = std::min(std::abs(nx), std::abs(ny));
  return halfPlaneCoverage(a, b, t);
}

constexpr double kPi = 3.14159265358979323846;
// Entries in the raster engine's gradient colour table.
constexpr int kSweepSteps = 1024;
constexpr double kRingWidth = 3, kDotRadius = 1.6;

std::array<float, 4> premultiplied(const QColor& color, double opacity) {
  QColor c = color;
  c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
  const QRgb p = qPremultiply(c.rgba());
  return {float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
}

QRgb packed(const std::array<float, 4>& c) {
  auto channel = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
  return qRgba(channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3]));
}

}  // namespace

bool ConnectHaloLayers::handles(ConnectHaloPainter::Status status) {
  return status != ConnectHaloPainter::Status::error;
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
    discSide_ = -1;
    bandSide_ = -1;
    scratchHoldsBand_ = false;
  }
  if (halo.status == ConnectHaloPainter::Status::connecting || halo.status == ConnectHaloPainter::Status::disconnecting) {
    paintSpinner(halo, s);
    painter.save();
    painter.scale(1 / dpr, 1 / dpr);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // An empty source rectangle would stand for the whole image.
    if (!bandBox_.isEmpty()) painter.drawImage(bandBox_.topLeft(), scratch_, bandBox_);
    painter.restore();
    return;
  }
  scratchHoldsBand_ = false;
  const double c = s / 2 * dpr;  // the centre (on both axes), in device pixels
  const double r = s * halo.innerRatio / 2;
  auto drawRing = [&](double radius, double width, const QColor& color, double opacity) {
    ring(c, c, radius * dpr, width * dpr, color, std::clamp(opacity, 0.0, 1.0));
  };

  painter.save();
  painter.scale(1 / dpr, 1 / dpr);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (halo.status == ConnectHaloPainter::Status::disconnected) {
    prepareDisc(s);
    // The disc is tinted and scaled to the gradient's own 8-bit strength (a painter opacity this
    // faint would round by a tenth) straight into the scratch, which spares clearing it; the ring
    // is the same colour, so blending it over the disc gives what the disc over the ring gives.
    const quint32 strength =
        static_cast<quint32>(std::lround(std::clamp(halo.breath * 0.1 + 0.05, 0.0, 1.0) * 255));
    QColor opaque = halo.colorB;
    opaque.setAlphaF(1);
    const quint32 tint = opaque.rgba();
    const int rows = scratch_.height(), columns = scratch_.width();
    for (int y = 0; y < rows; ++y) {
      const uchar* disc = disc_.constScanLine(y);
      auto* out = reinterpret_cast<quint32*>(scratch_.scanLine(y));
      for (int x = 0; x < columns; ++x) {
        // The pixel's share of the colour: its coverage × strength / 255, rounded.
        quint32 share = disc[x] * strength;
        share = (share + (share >> 8) + 0x80u) >> 8;
        // Two channels at a time, each rounded to the nearest of v × share / 255.
        quint32 even = (tint & 0x00ff00ffu) * share;
        even = ((even + ((even >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
        quint32 odd = ((tint >> 8) & 0x00ff00ffu) * share;
        odd = (odd + ((odd >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
        out[x] = even | odd;
      }
    }
    drawRing(r + 4 + halo.breath * s * 0.08, 1.2, halo.colorB, (1 - halo.breath) * 0.28);
    painter.drawImage(QPoint(0, 0), scratch_);
  } else {
    scratch_.fill(Qt::transparent);
    for (int k = 0; k < 2; ++k) {
      const double mm = std::fmod(k * 0.5 + halo.ripple, 1.0);
      drawRing(r + 4 + s * 0.1 * mm, 1.5, halo.colorA, (1 - mm) * 0.45);
    }
    if (halo.burst > 0 && halo.burst < 1) {
      const double b = Curves::easeOut(halo.burst);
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
  // Pixels whose centre lies more than half a diagonal inside both edges are wholly covered.
  const double solidOut = outer - 0.7072, solidIn = inner + 0.7072;
  const double reachOut2 = reachOut * reachOut, reachIn2 = reachIn * reachIn;
  auto shade = [&](QRgb* line, int x, double py) {
    const double px = x + 0.5 - cx;
    const double d2 = px * px + py * py;
    if (d2 > reachOut2 || d2 < reachIn2) return;
    const double d = std::sqrt(d2);
    double coverage = 1;
    if (d > solidOut || d < solidIn) {
      double a = 1, b = 0;
      if (d > 1e-9) {
        const double inverse = 1 / d;
        a = std::abs(px) * inverse;
        b = std::abs(py) * inverse;
        if (a < b) std::swap(a, b);
      }
      coverage = halfPlaneCoverage(a, b, outer - d) - halfPlaneCoverage(a, b, inner - d);
    }
    const float sa = static_cast<float>(alpha * coverage);
    if (sa <= 0) return;
    const QRgb dst = line[x];
    const float keep = 1 - sa;
    const auto channel = [&](float src, int under) {
      return std::min(255, static_cast<int>(src * sa * 255 + under * keep + 0.5f));
    };
    line[x] = qRgba(channel(red, qRed(dst)), channel(green, qGreen(dst)), channel(blue, qBlue(dst)),
                    channel(1, qAlpha(dst)));
  };
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5 - cy;
    auto* line = reinterpret_cast<QRgb*>(scratch_.scanLine(y));
    const double outerSpan = std::sqrt(std::max(0.0, reachOut * reachOut - py * py));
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

void ConnectHaloLayers::prepareBand(double side, double innerRatio) {
  if (side == bandSide_ && innerRatio == bandRatio_ && !band_.empty()) return;
  bandSide_ = side;
  bandRatio_ = innerRatio;
  band_.clear();
  const double radius = (side * innerRatio / 2 + 7) * dpr_, c = side / 2 * dpr_;
  // Everything the ring (with its antialiased edge) and the head dot can reach.
  const double reach = std::max(kRingWidth / 2, kDotRadius) * dpr_ + 1.5;
  const QRect box = QRectF(c - radius - reach, c - radius - reach, 2 * (radius + reach), 2 * (radius + reach))
                        .toAlignedRect()
                        .intersected(scratch_.rect());
  bandBox_ = box;
  if (box.isEmpty()) return;

  // The ring's coverage is the exact area of each pixel inside the band, as for the other rings.
  const double outer = radius + kRingWidth / 2 * dpr_, inner = radius - kRingWidth / 2 * dpr_;
  const int stride = static_cast<int>(scratch_.bytesPerLine() / 4);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const double py = y + 0.5 - c;
    for (int x = box.left(); x <= box.right(); ++x) {
      const double px = x + 0.5 - c;
      const double d = std::sqrt(px * px + py * py);
      if (std::abs(d - radius) > reach) continue;
      double a = 1, b = 0;
      if (d > 1e-9) {
        a = std::abs(px) / d;
        b = std::abs(py) / d;
        if (a < b) std::swap(a, b);
      }
      const double coverage = halfPlaneCoverage(a, b, outer - d) - halfPlaneCoverage(a, b, inner - d);
      band_.push_back({y * stride + x, float(px), float(py), float(std::atan2(py, px)), float(coverage)});
    }
  }
  scratchHoldsBand_ = false;  // pixels of an earlier band may linger
}

void ConnectHaloLayers::prepareSweep(const QColor& color, double sweep, double strength) {
  if (color == sweepColor_ && sweep == sweepSweep_ && strength == sweepStrength_ && !sweepTable_.empty()) return;
  sweepColor_ = color;
  sweepSweep_ = sweep;
  sweepStrength_ = strength;
  // The painter's stops, in the conical gradient's own positions: it runs counter-clockwise, so
  // a clockwise angle a sits at 1 - a / 2π.
  const double span = (sweep + 0.06) / (2 * kPi);
  const std::array<std::pair<double, double>, 5> stops{{{0.0, 0.0},
                                                        {std::max(0.0, 1 - span) * 0.999, strength},
                                                        {1 - span * 0.985, strength},
                                                        {1 - span * 0.6, 0.25 * strength},
                                                        {1.0, 0.0}}};
  std::array<std::array<float, 4>, 5> colors;
  for (size_t i = 0; i < stops.size(); ++i) colors[i] = premultiplied(color, stops[i].second);
  sweepTable_.assign(kSweepSteps, colors[0]);
  // Entry i holds the colour at (i + 0.5) / steps, the first the first stop's, and colours are
  // mixed premultiplied, as the raster engine fills its table.
  size_t k = 0;
  for (int i = 1; i < kSweepSteps; ++i) {
    const double at = (i + 0.5) / kSweepSteps;
    while (k + 2 < stops.size() && at > stops[k + 1].first) ++k;
    const double from = stops[k].first, to = stops[k + 1].first;
    const float t = to > from ? static_cast<float>(std::clamp((at - from) / (to - from), 0.0, 1.0)) : 1.0f;
    for (int ch = 0; ch < 4; ++ch) sweepTable_[i][ch] = colors[k][ch] + (colors[k + 1][ch] - colors[k][ch]) * t;
  }
}

void ConnectHaloLayers::paintSpinner(const ConnectHaloPainter& halo, double side) {
  const bool connecting = halo.status == ConnectHaloPainter::Status::connecting;
  prepareBand(side, halo.innerRatio);
  if (!scratchHoldsBand_) {
    // The band is written whole every frame; whatever else the scratch held must go once.
    scratch_.fill(Qt::transparent);
    scratchHoldsBand_ = true;
  }
  const double sweep = connecting ? 3 * kPi / 4 : kPi / 2, strength = connecting ? 1 : 0.7;
  prepareSweep(halo.colorA, sweep, strength);
  const double turn = std::isfinite(halo.spin) ? (connecting ? 1 : -1) * halo.spin * 2 * kPi : 0;
  const std::array<float, 4> ring = premultiplied(halo.colorA, connecting ? 0.18 : 0.14);

  // The arc's flat ends are radial lines at the turn (the tail) and at the turn plus the sweep
  // (the head); each normal points into the arc.
  const double head = turn + sweep;
  const double tailNx = -std::sin(turn), tailNy = std::cos(turn);
  const double headNx = std::sin(head), headNy = -std::cos(head);
  const double radius = (side * halo.innerRatio / 2 + 7) * dpr_;
  // Angles past either end still reached by a pixel straddling it.
  const double margin = 2.5 / std::max(1.0, radius - (kRingWidth / 2 + kDotRadius) * dpr_ - 1.5);
  auto* pixels = reinterpret_cast<QRgb*>(scratch_.bits());
  for (const BandPixel& p : band_) {
    if (p.coverage <= 0) {
      pixels[p.offset] = 0;
      continue;
    }
    std::array<float, 4> out;
    for (int ch = 0; ch < 4; ++ch) out[ch] = ring[ch] * p.coverage;
    const double along = std::remainder(p.angle - turn, 2 * kPi);  // clockwise from the tail
    if (along >= -margin && along <= sweep + margin) {
      const double cover = p.coverage * edgeCoverage(tailNx, tailNy, p.x * tailNx + p.y * tailNy) *
                           edgeCoverage(headNx, headNy, p.x * headNx + p.y * headNy);
      if (cover > 0) {
        // The gradient's position as the raster engine rounds it into its table (repeating).
        const double position = 1 - along / (2 * kPi);
        const auto& g = sweepTable_[static_cast<size_t>(static_cast<int>(position * (kSweepSteps - 1) + 0.5) & (kSweepSteps - 1))];
        const float keep = 1 - g[3] * static_cast<float>(cover) / 255;
        for (int ch = 0; ch < 4; ++ch) out[ch] = g[ch] * static_cast<float>(cover) + out[ch] * keep;
      }
    }
    pixels[p.offset] = packed(out);
  }

  // The head dot over the arc's end, from the area of each pixel it covers: exact across, in
  // sixteen slices down.
  const double dotRadius = kDotRadius * dpr_, c = side / 2 * dpr_;
  const double dx = c + radius * std::cos(head), dy = c + radius * std::sin(head);
  const QRect dot = QRect(QPoint(static_cast<int>(std::floor(dx - dotRadius)), static_cast<int>(std::floor(dy - dotRadius))),
                          QPoint(static_cast<int>(std::floor(dx + dotRadius)), static_cast<int>(std::floor(dy + dotRadius))))
                        .intersected(bandBox_);
  if (dot.isEmpty()) return;
  const std::array<float, 4> ink = premultiplied(halo.colorA, strength);
  constexpr int kSlices = 16;
  std::array<float, 64> share;
  const int columns = std::min(dot.width(), static_cast<int>(share.size()));
  const int stride = static_cast<int>(scratch_.bytesPerLine() / 4);
  for (int y = dot.top(); y <= dot.bottom(); ++y) {
    share.fill(0);
    for (int k = 0; k < kSlices; ++k) {
      const double sy = y + (k + 0.5) / kSlices - dy;
      if (std::abs(sy) >= dotRadius) continue;
      const double half = std::sqrt(dotRadius * dotRadius - sy * sy);
      const double from = dx - half, to = dx + half;
      for (int i = 0; i < columns; ++i) {
        const double x = dot.left() + i;
        share[static_cast<size_t>(i)] += static_cast<float>(std::max(0.0, std::min(x + 1, to) - std::max(x, from)));
      }
    }
    for (int i = 0; i < columns; ++i) {
      const float cover = share[static_cast<size_t>(i)] / kSlices;
      if (cover <= 0) continue;
      QRgb& pixel = pixels[y * stride + dot.left() + i];
      const float keep = 1 - ink[3] * cover / 255;
      const std::array<float, 4> under{float(qRed(pixel)), float(qGreen(pixel)), float(qBlue(pixel)), float(qAlpha(pixel))};
      std::array<float, 4> out;
      for (int ch = 0; ch < 4; ++ch) out[ch] = ink[ch] * cover + under[ch] * keep;
      pixel = packed(out);
    }
  }
}

void ConnectHaloLayers::prepareDisc(double side) {
  if (side == discSide_ && !disc_.isNull()) return;
  discSide_ = side;
  // Only the coverage is kept, a byte a pixel: the colour is one, and it changes with the theme.
  disc_ = QImage(scratch_.size(), QImage::Format_Alpha8);
  disc_.fill(0);
  QPainter p(&disc_);
  p.scale(dpr_, dpr_);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF m(side / 2, side / 2);
  QRadialGradient g(m, side / 2);
  g.setColorAt(0.4, QColor(0, 0, 0, 255));
  g.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(m, side / 2, side / 2);
}

}  // namespace vosk

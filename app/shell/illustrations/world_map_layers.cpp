/*
 * Splits the map into a costly build and a cheap paint. The build renders the dots and base arcs
 * into base_ and a coverage mask for each link; paint blits base_, tints the lit part of each mask
 * through scratch_, and draws the hubs live. A build for the current size, ratio and theme must
 * come before paint, which relies on the stored size_ and dpr_.
 */
#include "app/shell/illustrations/world_map_layers.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/shell/theme/app_palette.h"

namespace vosk {

bool WorldMapLayers::matches(QSizeF size, double dpr, bool dark) const {
  return !base_.isNull() && size == size_ && dpr == dpr_ && dark == dark_;
}

void WorldMapLayers::build(QSizeF size, double dpr, bool dark) {
  size_ = size;
  dpr_ = dpr;
  dark_ = dark;
  const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
  const QRect device(QPoint(0, 0), pixels);

  // Every base arc is drawn into the static layer ahead of all highlights; where a highlight
  // crosses another link's 6 % base arc the order of the two blends makes no visible difference.
  base_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  base_.fill(Qt::transparent);
  {
    QPainter p(&base_);
    p.scale(dpr, dpr);
    // Pulse and flow are left at 0 because neither the dots nor the base arcs read them.
    WorldMapPainter statics{dark, 0, 0};
    statics.paintDots(p, size);
    for (int j = 0; j < static_cast<int>(masks_.size()); ++j) WorldMapPainter::paintBaseArc(p, j, size);
  }

  QSize largest;
  for (int j = 0; j < static_cast<int>(masks_.size()); ++j) {
    const QPainterPath arc = WorldMapPainter::arc(j, size);
    // Half the pen width plus one unit for the antialiased edge, 1.8 in total, so the box does not
    // cut the stroke.
    const double reach = WorldMapPainter::kHighlightWidth / 2 + 1;
    const QRectF logical = arc.boundingRect().adjusted(-reach, -reach, reach, reach);
    const QRect box =
        QRectF(logical.topLeft() * dpr, logical.bottomRight() * dpr).toAlignedRect().intersected(device);
    Mask& mask = masks_[static_cast<size_t>(j)];
    mask.origin = box.topLeft();
    // A last row below the first marks a column without coverage; the scan below and
    // paintHighlight both test for it.
    mask.columnRows.assign(static_cast<size_t>(std::max(0, box.width())), {0, -1});
    if (box.isEmpty()) {
      // Drops a mask left from an earlier build, so that paintHighlight skips this link.
      mask.coverage = QImage();
      continue;
    }
    QImage stroke(box.size(), QImage::Format_ARGB32_Premultiplied);
    stroke.fill(Qt::transparent);
    {
      QPainter p(&stroke);
      // The shift comes before the scale because the box is measured in device pixels.
      p.translate(-box.left(), -box.top());
      p.scale(dpr, dpr);
      p.setRenderHint(QPainter::Antialiasing);
      // With opaque white, the alpha of each pixel is exactly the stroke's coverage.
      QPen pen(Qt::white, WorldMapPainter::kHighlightWidth);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(arc);
    }
    mask.coverage = stroke.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < box.height(); ++y) {
      const uchar* line = mask.coverage.constScanLine(y);
      for (int x = 0; x < box.width(); ++x) {
        if (!line[x]) continue;
        auto& rows = mask.columnRows[static_cast<size_t>(x)];
        if (rows.second < rows.first) rows.first = y;
        rows.second = y;
      }
    }
    largest = largest.expandedTo(box.size());
  }
  // Large enough for the tinted part of any mask. It is left unfilled, since paintHighlight writes
  // each pixel it draws.
  scratch_ = QImage(largest, QImage::Format_ARGB32_Premultiplied);
}

void WorldMapLayers::paint(QPainter& painter, const WorldMapPainter& map) {
  painter.save();
  // Device pixels from here on: every image is drawn 1:1, which keeps the raster engine on its
  // plain blending path (no smoothing, no scaling).
  painter.scale(1 / dpr_, 1 / dpr_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPoint(0, 0), base_);
  for (int j = 0; j < static_cast<int>(masks_.size()); ++j)
    for (int k = 0; k < 2; ++k) paintHighlight(painter, j, WorldMapPainter::highlight(j, map.flow, k));
  painter.restore();
  // Hubs come after the restore because they are drawn in logical coordinates, above all arcs.
  map.paintHubs(painter, size_);
}

void WorldMapLayers::paintHighlight(QPainter& painter, int link, const WorldMapPainter::Highlight& h) {
  const Mask& mask = masks_[static_cast<size_t>(link)];
  if (mask.coverage.isNull()) return;
  const auto [left, right] = WorldMapPainter::gradientSpan(link, size_);
  const double span = right - left;
  // The ramp at a device column is read at the pixel's centre, in logical units.
  auto position = [&](int column) { return ((column + 0.5) / dpr_ - left) / span; };
  // Solves position for the column. With left 10, span 100, dpr 2 and lo 0.2 this is floor(59.5) =
  // 59. Rounding outwards may include a column just outside the highlight, which then gets ramp 0.
  const int firstLit = static_cast<int>(std::floor((left + h.lo * span) * dpr_ - 0.5));
  const int lastLit = static_cast<int>(std::ceil((left + h.hi * span) * dpr_ - 0.5));
  const int x0 = std::max(firstLit, mask.origin.x());
  const int x1 = std::min(lastLit, mask.origin.x() + mask.coverage.width() - 1);
  if (x1 < x0) return;
  // Starts as an empty range and grows to the rows covered in the lit columns, so only that small
  // rectangle is tinted and drawn.
  int y0 = mask.coverage.height(), y1 = -1;
  for (int x = x0; x <= x1; ++x) {
    const auto& rows = mask.columnRows[static_cast<size_t>(x - mask.origin.x())];
    if (rows.second < rows.first) continue;
    y0 = std::min(y0, rows.first);
    y1 = std::max(y1, rows.second);
  }
  if (y1 < y0) return;

  // Per column: the ramp's opacity (0 at lo and hi, the highlight opacity at mid) over 255, so
  // that coverage × factor is the pixel's opacity.
  const int width = x1 - x0 + 1, height = y1 - y0 + 1;
  factors_.resize(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double pos = position(x0 + x);
    double ramp = 0;
    // Neither division can hit zero, as highlight keeps mid at least 0.001 away from both ends.
    if (pos > h.lo && pos < h.hi) ramp = pos < h.mid ? (pos - h.lo) / (h.mid - h.lo) : (h.hi - pos) / (h.hi - h.mid);
    factors_[static_cast<size_t>(x)] = static_cast<float>(WorldMapPainter::kHighlightOpacity * ramp / 255.0);
  }
  const QColor primary = AppPalette::brandPrimary();
  const float r = static_cast<float>(primary.red()), g = static_cast<float>(primary.green()),
              b = static_cast<float>(primary.blue());
  for (int y = 0; y < height; ++y) {
    const uchar* coverage = mask.coverage.constScanLine(y0 + y) + (x0 - mask.origin.x());
    auto* out = reinterpret_cast<QRgb*>(scratch_.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Full coverage of 255 halfway up the ramp gives 0.7 × 0.5 = 0.35, stored as alpha 89.
      // Colours are multiplied by the same factor because scratch_ is premultiplied.
      const float a = coverage[x] * factors_[static_cast<size_t>(x)];
      out[x] = a > 0 ? qRgba(static_cast<int>(r * a + 0.5f), static_cast<int>(g * a + 0.5f),
                             static_cast<int>(b * a + 0.5f), static_cast<int>(255 * a + 0.5f))
                     : 0;
    }
  }
  // The source rectangle matters: the rest of scratch_ may hold pixels of an earlier highlight.
  painter.drawImage(QPoint(x0, mask.origin.y() + y0), scratch_, QRect(0, 0, width, height));
}

}  // namespace vosk

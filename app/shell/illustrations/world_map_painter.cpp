/*
 * Holds the map's data and geometry and draws its parts. Hubs, links and grid cells are in design
 * units; map scales them to the drawing area, and arc and gradientSpan build on it. The static
 * helpers are shared with WorldMapLayers, which caches the dots and base arcs and tints the
 * highlights itself. A change to the look of paintHighlights therefore needs the same change
 * there.
 */
#include "app/shell/illustrations/world_map_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/shell/theme/app_palette.h"

namespace vosk {
namespace {
QColor withOpacity(QColor c, double opacity) {
  // The clamp keeps the alpha valid even if pulse leaves its 0..1 range.
  c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
  return c;
}
}  // namespace

// A cell covers 8 × 8 design units, and any character except a full stop becomes a dot, so the
// single O draws like a #.
const std::array<const char*, WorldMapPainter::kRows>& WorldMapPainter::grid() {
  static const std::array<const char*, kRows> rows = {
      "............................................................",
      "......................####..................................",
      "............####.###..#####......#....######.###............",
      "........########O###..#####.....###..####################...",
      "....##..###########....###.#..############################..",
      ".....####..#########.........#..##########################..",
      ".........###########........####..######################....",
      ".........##########.........######.###################.##...",
      ".........#########..........#######..######..#######...##...",
      ".........#######............#########.#####..#..####....#...",
      "............####..........#########..####...####.####.#.....",
      "............####..........###########.##....####..###.#.....",
      ".............####.........#############.....##....####.#....",
      "..............###..........############......#....###..#....",
      ".................#####......##########.........#.###........",
      "................#######.....#########.........###.####.#....",
      "................#######......########..........####.####....",
      "................######.......#######...........#####........",
      ".................#####........#####...#......########.......",
      ".................####.........####...........########.......",
      ".................###...........###.............#####........",
      ".................###.............................#.....#....",
      ".................##....................................##...",
      ".................##..........................................",
  };
  return rows;
}

// The order matters, since links refers to hubs by index.
const std::array<QPointF, 8>& WorldMapPainter::hubs() {
  static const std::array<QPointF, 8> h = {QPointF(396, 92),  QPointF(426, 64), QPointF(405, 84),
                                           QPointF(82, 72),   QPointF(76, 46),  QPointF(372, 110),
                                           QPointF(381, 121), QPointF(442, 162)};
  return h;
}

// Pairs of hub indices: the first joins (82, 72) to (396, 92). A link's position here also sets
// its highlight phase and its mask in WorldMapLayers, whose array must have as many entries.
const std::array<std::pair<int, int>, 10>& WorldMapPainter::links() {
  static const std::array<std::pair<int, int>, 10> l = {
      {{3, 0}, {4, 1}, {0, 5}, {1, 7}, {5, 6}, {2, 7}, {3, 1}, {0, 2}, {4, 0}, {6, 7}}};
  return l;
}

// Links are staggered by a tenth of a cycle, and a link's two highlights by half. Link 3 with flow
// 0.9 and k = 1 sums to 1.7, so the phase is 0.7 and the highlight spans 0.58 to 0.82.
WorldMapPainter::Highlight WorldMapPainter::highlight(int link, double flow, int k) {
  double phase = std::fmod(link * 0.1 + flow + k * 0.5, 1.0);
  // fmod keeps the sign of its argument, so a negative flow needs this to land in the cycle.
  if (phase < 0) phase += 1.0;
  const double lo = std::clamp(phase - 0.12, 0.0, 1.0);
  const double hi = std::clamp(phase + 0.12, 0.0, 1.0);
  // Near the ends lo or hi is cut off and could meet the phase; at phase 0, mid becomes 0.001. The
  // gradient stops stay distinct and in order.
  const double mid = std::clamp(phase, lo + 0.001, hi - 0.001);
  return {lo, mid, hi};
}

double WorldMapPainter::lift(QPointF p, QPointF q, double sy) {
  // The minimum keeps short links visibly curved. At design size the link between hubs 5 and 6 is
  // about 14 units long, and a fifth of that is under 3, so 14 applies.
  return std::max(14.0 * sy, 0.2 * std::hypot(q.x() - p.x(), q.y() - p.y()));
}

QPointF WorldMapPainter::map(QPointF design, QSizeF size) {
  // Each axis scales on its own, and the map is shifted left by one grid cell. In a 960 × 384 area
  // the point (396, 92) lands at (776, 184).
  const double sx = size.width() / 480.0, sy = size.height() / 192.0, ox = -8 * sx;
  return QPointF(design.x() * sx + ox, design.y() * sy);
}

QPainterPath WorldMapPainter::arc(int link, QSizeF size) {
  const auto& [from, to] = links()[static_cast<size_t>(link)];
  const QPointF p = map(hubs()[static_cast<size_t>(from)], size);
  const QPointF q = map(hubs()[static_cast<size_t>(to)], size);
  const double l = lift(p, q, size.height() / 192.0);
  QPainterPath path(p);
  // A quadratic curve reaches only halfway to its control point, so the arc's middle rises by half
  // the lift.
  path.quadTo(QPointF((p.x() + q.x()) / 2, (p.y() + q.y()) / 2 - l), q);
  return path;
}

std::pair<double, double> WorldMapPainter::gradientSpan(int link, QSizeF size) {
  const auto& [from, to] = links()[static_cast<size_t>(link)];
  const QPointF p = map(hubs()[static_cast<size_t>(from)], size);
  const QPointF q = map(hubs()[static_cast<size_t>(to)], size);
  // Ordered by x because some links run right to left, such as hub 0 to hub 5; highlights thus
  // move rightwards on every link as flow grows. The extra 1 keeps the span from being zero, which
  // paintHighlight divides by.
  return {std::min(p.x(), q.x()), std::max(p.x(), q.x()) + 1};
}

void WorldMapPainter::paint(QPainter& painter, QSizeF size) const {
  paintDots(painter, size);
  for (int j = 0; j < static_cast<int>(links().size()); ++j) {
    paintBaseArc(painter, j, size);
    paintHighlights(painter, j, size);
  }
  paintHubs(painter, size);
}

void WorldMapPainter::paintDots(QPainter& painter, QSizeF size) const {
  // The same transform as map; the two must agree or hubs and arcs drift off the dots.
  const double sx = size.width() / 480.0, sy = size.height() / 192.0, ox = -8 * sx;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(AppPalette::brandAccent(), dark ? 0.55 : 0.45));
  // Taken from the horizontal scale alone, so dots stay round when the area's proportions change.
  const double r = 2.2 * sx;
  for (int row = 0; row < kRows; ++row) {
    const char* line = grid()[static_cast<size_t>(row)];
    const int n = static_cast<int>(std::strlen(line));
    for (int col = 0; col < n; ++col) {
      if (line[col] == '.') continue;
      painter.drawEllipse(QPointF((col * 8 + 4) * sx + ox, (row * 8 + 4) * sy), r, r);
    }
  }
  painter.restore();
}

void WorldMapPainter::paintBaseArc(QPainter& painter, int link, QSizeF size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withOpacity(AppPalette::brandPrimary(), 0.06), 1));
  painter.drawPath(arc(link, size));
  painter.restore();
}

void WorldMapPainter::paintHighlights(QPainter& painter, int link, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QPainterPath path = arc(link, size);
  const auto [left, right] = gradientSpan(link, size);
  for (int k = 0; k < 2; ++k) {
    const Highlight h = highlight(link, flow, k);
    QLinearGradient g(QPointF(left, 0), QPointF(right, 0));
    // Beyond the outer stops the transparent end colours continue, leaving the rest of the arc
    // unlit.
    g.setSpread(QGradient::PadSpread);
    g.setColorAt(h.lo, withOpacity(AppPalette::brandAccent(), 0));
    g.setColorAt(h.mid, withOpacity(AppPalette::brandPrimary(), kHighlightOpacity));
    g.setColorAt(h.hi, withOpacity(AppPalette::brandInfo(), 0));
    QPen pen(QBrush(g), kHighlightWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPath(path);
  }
  painter.restore();
}

void WorldMapPainter::paintHubs(QPainter& painter, QSizeF size) const {
  const double sx = size.width() / 480.0;
  const QColor accent = AppPalette::brandAccent(), primary = AppPalette::brandPrimary(), info = AppPalette::brandInfo();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const QPointF& hub : hubs()) {
    const QPointF c = map(hub, size);
    // From pulse 0 to 1 the ring grows from 4 to 8 design units while its opacity rises from 0.15
    // to 0.25.
    const double ringR = (pulse * 4 + 4) * sx;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(primary, (pulse * 0.2 + 0.3) * 0.5), 1));
    painter.drawEllipse(c, ringR, ringR);
    const double discR = 3.5 * sx;
    // Gradient coordinates are those of the painter, not of the ellipse, so each hub needs its
    // own.
    QLinearGradient g(QPointF(c.x() - discR, 0), QPointF(c.x() + discR, 0));
    g.setColorAt(0, accent);
    g.setColorAt(0.5, primary);
    g.setColorAt(1, info);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(c, discR, discR);
    painter.setBrush(withOpacity(Qt::white, 0.7));
    painter.drawEllipse(c, 1.5 * sx, 1.5 * sx);
  }
  painter.restore();
}

}  // namespace vosk

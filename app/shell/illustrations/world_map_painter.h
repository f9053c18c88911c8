#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <array>

class QPainter;

namespace vosk {

// The dotted world map of onboarding: a dot grid, ten arcs between eight hubs with two
// travelling highlights each, and pulsing hubs. Design space 480 × 192 units.
struct WorldMapPainter {
  bool dark = false;
  double pulse = 0;  // 0..1
  double flow = 0;   // 0..1

  static constexpr int kRows = 24;
  static const std::array<const char*, kRows>& grid();
  static const std::array<QPointF, 8>& hubs();
  static const std::array<std::pair<int, int>, 10>& links();

  struct Highlight {
    double lo, mid, hi;
  };
  static Highlight highlight(int link, double flow, int k);
  // How far an arc's control point rises above the midpoint of its ends.
  static double lift(QPointF p, QPointF q, double sy);

  // Where a design point lands in a drawing area of `size`.
  static QPointF map(QPointF design, QSizeF size);
  // The curve of link `j` in a drawing area of `size`, and the horizontal span its highlight
  // gradient runs across (left edge to right edge plus one pixel).
  static QPainterPath arc(int link, QSizeF size);
  static std::pair<double, double> gradientSpan(int link, QSizeF size);
  static constexpr double kHighlightWidth = 1.6;
  static constexpr double kHighlightOpacity = 0.7;

  void paint(QPainter& painter, QSizeF size) const;
  // The layers in drawing order. Dots and base arcs never change with pulse or flow.
  void paintDots(QPainter& painter, QSizeF size) const;
  static void paintBaseArc(QPainter& painter, int link, QSizeF size);
  void paintHighlights(QPainter& painter, int link, QSizeF size) const;
  void paintHubs(QPainter& painter, QSizeF size) const;

  // The map animates on every frame it is asked to paint.
  bool shouldRepaint(const WorldMapPainter&) const { return true; }
};

}  // namespace vosk

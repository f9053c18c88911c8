#pragma once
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

  void paint(QPainter& painter, QSizeF size) const;
  // The parts that change with every frame (arcs and hubs) and the static dot layer.
  void paintDots(QPainter& painter, QSizeF size) const;
  void paintLinksAndHubs(QPainter& painter, QSizeF size) const;

  // The map animates on every frame it is asked to paint.
  bool shouldRepaint(const WorldMapPainter&) const { return true; }
};

}  // namespace vosk

#pragma once
#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace vosk {

// The feature tour's scrim: everything covered except a rounded hole around the target.
// No target (an empty rectangle) draws nothing at all.
struct SpotlightPainter {
  QRectF target;  // empty: none
  QColor scrim = QColor(0, 0, 0, 179);

  void paint(QPainter& painter, QSizeF size) const;
  // The colour is not compared: only a moved target repaints.
  bool shouldRepaint(const SpotlightPainter& old) const { return old.target != target; }
};

}  // namespace vosk

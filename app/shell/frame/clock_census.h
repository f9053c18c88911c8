#pragma once
#include <QStringList>

class QQuickItem;

namespace vosk {

// What keeps time in a scene: every running animation (QML and C++), running QML Timer and active
// repeating QTimer under an item, one line each ("QQuickNumberAnimation LatencyChip.qml (visible)").
// A screen on which nothing moves lists nothing; the benchmarks print it when a still screen
// keeps drawing, and tests check it.
class ClockCensus {
 public:
  static QStringList running(QQuickItem* root);
};

}  // namespace vosk

#pragma once
#include <QObject>

class QQmlEngine;

namespace vosk {

// The text scale every text of the application follows (the QML singleton `Typography`): the
// system's scale clamped to 1.0–1.3, so no layout has to cope with more. Only font sizes follow
// it; icons and layout sizes stay as designed. One per QML engine, set by the application frame.
class AppTypography : public QObject {
  Q_OBJECT
  Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)

 public:
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 1.3;

  using QObject::QObject;

  double scale() const { return scale_; }
  // Takes the system's scale as it comes: an unspecified one (0, negative, NaN) counts as 1.0.
  void setScale(double system);

  static double clamp(double system);
  // The engine's instance, created on first use and owned by the engine.
  static AppTypography* forEngine(QQmlEngine* engine);

 signals:
  void scaleChanged();

 private:
  double scale_ = kMinScale;
};

}  // namespace vosk

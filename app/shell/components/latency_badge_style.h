#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

namespace vosk {

// What the latency chip of the node lists shows: the level of a latency (unknown below 1 ms
// or when not measured, good up to 200, medium up to 400, poor above) and its label.
class LatencyBadgeStyle : public QObject {
  Q_OBJECT
 public:
  enum class Level { unknown, good, medium, poor };
  Q_ENUM(Level)
  using QObject::QObject;

  static Level levelOf(const QVariant& latencyMs);
  static QString label(int latencyMs);  // "123ms", or "500+ms" from 500 on
  Q_INVOKABLE QString levelName(const QVariant& latencyMs) const;
  Q_INVOKABLE QString labelOf(int latencyMs) const { return label(latencyMs); }
  // The chip's kind: "maintenance", "none" (nothing shown), or the level's name.
  Q_INVOKABLE QString chipKind(const QVariant& latencyMs, bool maintenance) const;
};

}  // namespace vosk

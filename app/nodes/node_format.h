#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vosk {

struct OptimizeProgress;

// How the nodes screens write what was measured: a node's download speed (its chip and level),
// the optimizer's progress line and bar, and a country's label.
class NodeFormat : public QObject {
  Q_OBJECT
 public:
  enum class SpeedLevel { unknown, slow, medium, fast };
  Q_ENUM(SpeedLevel)

  using QObject::QObject;

  // Megabits per second of a speed the speed service keeps (bytes per second).
  static double mbpsOf(qint64 bytesPerSecond);
  static SpeedLevel speedLevel(double mbps);
  // Whole megabits from 100 on, else one decimal.
  static QString mbpsText(double mbps);
  // The chip's text: "<mbps> Mbps".
  static QString speedChipText(qint64 bytesPerSecond);
  // The progress line under an optimizing country; empty while idle.
  static QString optimizeText(const OptimizeProgress& progress);
  // 0 (moving) or the bar's fill: the latency test the first 60 %, the speed test the rest.
  static double optimizeValue(const OptimizeProgress& progress);
  // "country." + code translated, or the code itself.
  static QString countryLabel(const QString& code);

  Q_INVOKABLE QString speedText(double bytesPerSecond) const { return speedChipText(qint64(bytesPerSecond)); }
  Q_INVOKABLE QString speedLevelName(double bytesPerSecond) const;
  Q_INVOKABLE QString optimizeLine(const QVariantMap& progress) const;
  Q_INVOKABLE double optimizeFill(const QVariantMap& progress) const;
  Q_INVOKABLE QString country(const QString& code) const { return countryLabel(code); }
  Q_INVOKABLE QString mbps(double value) const { return mbpsText(value); }

  static OptimizeProgress progressOf(const QVariantMap& map);
};

}  // namespace vosk

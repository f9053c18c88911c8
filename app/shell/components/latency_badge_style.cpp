/*
 * Sorts a latency into levels and names them for QML. levelOf alone holds the thresholds;
 * levelName and chipKind build on its answer.
 */
#include "app/shell/components/latency_badge_style.h"

namespace vosk {
namespace {
// canConvert judges the type, not the content: a string such as "abc" passes here, then toInt
// gives 0 and levelOf reports unknown.
bool hasLatency(const QVariant& v) { return v.isValid() && !v.isNull() && v.canConvert<int>(); }
}  // namespace

LatencyBadgeStyle::Level LatencyBadgeStyle::levelOf(const QVariant& latencyMs) {
  if (!hasLatency(latencyMs)) return Level::unknown;
  const int ms = latencyMs.toInt();
  if (ms < 1) return Level::unknown;
  if (ms <= 200) return Level::good;
  if (ms <= 400) return Level::medium;
  return Level::poor;
}

QString LatencyBadgeStyle::label(int ms) {
  return ms < 500 ? QString::number(ms) + QStringLiteral("ms") : QStringLiteral("500+ms");
}

QString LatencyBadgeStyle::levelName(const QVariant& latencyMs) const {
  switch (levelOf(latencyMs)) {
    case Level::good: return QStringLiteral("good");
    case Level::medium: return QStringLiteral("medium");
    case Level::poor: return QStringLiteral("poor");
    case Level::unknown: break;
  }
  return QStringLiteral("unknown");
}

QString LatencyBadgeStyle::chipKind(const QVariant& latencyMs, bool maintenance) const {
  // A value wins over maintenance: 120 still gives "good", and even 0 counts as a value, giving
  // "none".
  if (maintenance && !hasLatency(latencyMs)) return QStringLiteral("maintenance");
  const QString level = levelName(latencyMs);
  return level == QLatin1String("unknown") ? QStringLiteral("none") : level;
}

}  // namespace vosk

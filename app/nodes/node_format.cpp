/*
 * Turns measured speeds and the optimizer's progress into the texts, level names and bar fractions
 * that a screen shows. Speeds come in as bytes per second and pass through mbpsOf, so chip text
 * and level rest on the same megabit value. Progress reaches the invokable methods as a map;
 * progressOf rebuilds the struct, which optimizeText and optimizeValue then read by phase. No
 * state is kept between calls.
 */
#include "app/nodes/node_format.h"

#include "app/foundation/text_lookup.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/connect_preflight.h"

namespace vosk {

// Decimal megabits: 6,250,000 bytes per second give 50.0.
double NodeFormat::mbpsOf(qint64 bytesPerSecond) { return double(bytesPerSecond) * 8.0 / 1'000'000.0; }

// Lower bounds are inclusive, so 50 is fast and 9.9 is slow. Zero and the -1 of a failed test both
// come out as unknown.
NodeFormat::SpeedLevel NodeFormat::speedLevel(double mbps) {
  if (mbps <= 0) return SpeedLevel::unknown;
  if (mbps >= 50) return SpeedLevel::fast;
  if (mbps >= 10) return SpeedLevel::medium;
  return SpeedLevel::slow;
}

QString NodeFormat::mbpsText(double mbps) {
  // The fraction is cut, not rounded: 149.9 gives "149".
  if (mbps >= 100) return QString::number(qint64(mbps));
  return QString::number(mbps, 'f', 1);
}

QString NodeFormat::speedChipText(qint64 bytesPerSecond) {
  return mbpsText(mbpsOf(bytesPerSecond)) + QStringLiteral(" Mbps");
}

QString NodeFormat::optimizeText(const OptimizeProgress& progress) {
  // Widened to 64 bits before the multiplication so a large count cannot overflow; 1 of 3 gives
  // 33, and an empty total gives 0 instead of a division by zero.
  const auto pct = [&] {
    return QString::number(progress.total < 1 ? 0 : qint64(progress.done) * 100 / progress.total);
  };
  switch (progress.phase) {
    case OptimizePhase::idle: return {};
    case OptimizePhase::fetchingData: return TextLookup::text(QStringLiteral("nodes.optimize.phase.fetch"));
    case OptimizePhase::pingTest:
      return TextLookup::text(QStringLiteral("nodes.optimize.phase.ping"), {{QStringLiteral("pct"), pct()}});
    case OptimizePhase::speedTest:
      return TextLookup::text(QStringLiteral("nodes.optimize.phase.speed"), {{QStringLiteral("pct"), pct()}});
    case OptimizePhase::done:
      return TextLookup::text(QStringLiteral("nodes.optimize.done"), {{QStringLiteral("speed"), mbpsText(progress.bestMbps)}});
  }
  return {};
}

double NodeFormat::optimizeValue(const OptimizeProgress& progress) {
  switch (progress.phase) {
    // Half of the latency test fills 0.3 and half of the speed test 0.8, so the bar moves on
    // without a jump between the phases.
    case OptimizePhase::pingTest: return progress.total > 0 ? double(progress.done) / progress.total * 0.6 : 0.0;
    case OptimizePhase::speedTest: return progress.total > 0 ? 0.6 + double(progress.done) / progress.total * 0.4 : 0.0;
    case OptimizePhase::done: return 1.0;
    default: return 0.0;
  }
}

QString NodeFormat::countryLabel(const QString& code) { return ConnectPreflight::countryLabel(code); }

QString NodeFormat::speedLevelName(double bytesPerSecond) const {
  switch (speedLevel(mbpsOf(qint64(bytesPerSecond)))) {
    case SpeedLevel::fast: return QStringLiteral("fast");
    case SpeedLevel::medium: return QStringLiteral("medium");
    case SpeedLevel::slow: return QStringLiteral("slow");
    default: return QStringLiteral("unknown");
  }
}

OptimizeProgress NodeFormat::progressOf(const QVariantMap& map) {
  OptimizeProgress p;
  const QString phase = map.value(QStringLiteral("phase")).toString();
  // Matching against phaseName keeps the spelling in one place. An unknown phase leaves the
  // struct's default, and missing numbers read as 0.
  for (OptimizePhase candidate : {OptimizePhase::idle, OptimizePhase::fetchingData, OptimizePhase::pingTest,
                                  OptimizePhase::speedTest, OptimizePhase::done})
    if (CdnOptimizer::phaseName(candidate) == phase) p.phase = candidate;
  p.done = map.value(QStringLiteral("done")).toInt();
  p.total = map.value(QStringLiteral("total")).toInt();
  p.bestMbps = map.value(QStringLiteral("bestMbps")).toDouble();
  return p;
}

QString NodeFormat::optimizeLine(const QVariantMap& progress) const { return optimizeText(progressOf(progress)); }
double NodeFormat::optimizeFill(const QVariantMap& progress) const { return optimizeValue(progressOf(progress)); }

}  // namespace vosk

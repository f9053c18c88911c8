#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vosk {

// Speeds the client stores, shows and reports for nodes and optimized addresses are the measured
// megabits per second times this factor; every threshold on them applies to the scaled value.
inline constexpr double kNodeSpeedFactor = 3.0;

// One optimized address of one IP family: the content-delivery address through which the copy
// of node `sourceNodeId` is dialled.
struct OptimizedNodeEntry {
  qint64 sourceNodeId = 0;
  QString providerKey;  // the source node's `cdn_provider`
  QString ip;           // dotted IPv4 or canonical IPv6
  std::optional<double> speedMbps;  // already scaled by kNodeSpeedFactor

  bool operator==(const OptimizedNodeEntry&) const = default;
};

}  // namespace vosk

#pragma once
#include <optional>

namespace vosk {

// How a measured latency reads on every screen: unknown (none, or below 1 ms), good (up to
// 200 ms), medium (up to 400 ms), poor (above).
enum class LatencyLevel { unknown, good, medium, poor };

inline LatencyLevel latencyLevelOf(std::optional<int> ms) {
  if (!ms || *ms < 1) return LatencyLevel::unknown;
  if (*ms <= 200) return LatencyLevel::good;
  if (*ms <= 400) return LatencyLevel::medium;
  return LatencyLevel::poor;
}

}  // namespace vosk

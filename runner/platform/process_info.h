#pragma once
// Small facts about the process and the clock as the logs show them.
#include <cstdint>

namespace vosk::platform {

std::uint32_t CurrentProcessId();
// Milliseconds since the system started (GetTickCount64 / CLOCK_MONOTONIC).
std::uint64_t TickCount64();

struct LocalTimeOfDay {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTimeOfDay CurrentLocalTimeOfDay();

}  // namespace vosk::platform

/*
 * Answers small questions about the running process: its id, clocks and command line, plus a
 * glibc-only cap on heap arenas.
 */
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "runner/platform/process_info.h"
#include "runner/platform/text_encoding.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vosk::platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

void LimitHeapArenas() {
#if defined(__GLIBC__)
  // Caps malloc at two arenas, trading some contention between threads for less memory held.
  mallopt(M_ARENA_MAX, 2);
#endif
}

std::uint64_t TickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic, so setting the wall clock doesn't move it: 5 s and 250000000 ns give 5250.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

LocalTimeOfDay CurrentLocalTimeOfDay() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  return LocalTimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000)};
}

std::vector<std::u16string> ArgumentsAfterProgram(int argc, char** argv) {
  std::vector<std::u16string> out;
  // Starts at 1 to skip the program name and stops early at a null entry.
  for (int i = 1; i < argc && argv && argv[i]; ++i) out.push_back(Utf8ToUtf16(argv[i]));
  return out;
}

}  // namespace vosk::platform

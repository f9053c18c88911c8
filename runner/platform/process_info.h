#pragma once
// Small facts about the process and the clock as the logs show them.
#include <cstdint>
#include <string>
#include <vector>

namespace vosk::platform {

std::uint32_t CurrentProcessId();
// Milliseconds since the system started (GetTickCount64 / CLOCK_MONOTONIC).
std::uint64_t TickCount64();

struct LocalTimeOfDay {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTimeOfDay CurrentLocalTimeOfDay();

// The program's arguments after its own path, as the system holds them. On Windows that is the
// wide command line split by the shell's rules (argc/argv are ignored: they went through the
// ANSI code page, which loses every character outside it); elsewhere argv, whose bytes are
// UTF-8 (an invalid sequence becomes U+FFFD).
std::vector<std::u16string> ArgumentsAfterProgram(int argc, char** argv);

// GNU's allocator gives each thread that allocates a heap of its own and keeps what the thread
// freed there: a client idle for hours holds the start-up's leftovers of every worker thread. This
// lets the threads share one heap beside the main thread's. Call before the first thread starts.
void LimitHeapArenas();

}  // namespace vosk::platform

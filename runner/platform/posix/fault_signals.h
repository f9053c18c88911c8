#pragma once
// One set of fault-signal handlers serves both the crash guard and the crash hooks.
#include <csetjmp>
#include <csignal>
#include <cstdint>

#include "runner/platform/crash_guard.h"

namespace vosk::platform::detail {

struct GuardRecord {
  sigjmp_buf jump;
  GuardMode mode = GuardMode::Recover;
  volatile sig_atomic_t faulted = 0;
  volatile std::uint32_t code = 0;
  GuardRecord* previous = nullptr;
};

extern thread_local GuardRecord* t_guard;

void EnsureFaultSignalHandlers();

}  // namespace vosk::platform::detail

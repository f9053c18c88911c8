#include "runner/platform/crash_guard.h"
#include "runner/platform/posix/fault_signals.h"

namespace vosk::platform {

GuardOutcome RunGuardedCall(void (*fn)(void*), void* context, GuardMode mode) {
  detail::EnsureFaultSignalHandlers();
  detail::GuardRecord record;
  record.mode = mode;
  record.previous = detail::t_guard;
  detail::t_guard = &record;
  // The mask is saved and restored: the fault signal is blocked while its handler runs.
  if (sigsetjmp(record.jump, 1) == 0) {
    try {
      fn(context);
    } catch (...) {
      detail::t_guard = record.previous;
      throw;
    }
  }
  detail::t_guard = record.previous;
  return GuardOutcome{record.faulted != 0, record.code};
}

}  // namespace vosk::platform

#pragma once
// Runs a call into foreign code so that a hardware fault inside it (access violation, illegal
// instruction, division by zero, ...) comes back as a code instead of ending the process.
//
// mingw cannot compile __try/__except, so on Windows a vectored handler (registered last, after
// the first-chance hook and after any handler the foreign library installs for itself) moves a
// faulting thread that holds a recovery point back to it. Elsewhere SIGSEGV, SIGBUS, SIGFPE and
// SIGILL jump back with siglongjmp. Either way the code reported is the Windows exception code.
//
// Nothing between the guard and the fault is unwound: only plain foreign frames may lie between.
#include <cstdint>
#include <type_traits>

namespace vosk::platform {

enum class GuardMode {
  // A fault returns to the guard.
  Recover,
  // A fault is only noted; the system goes on handling it (the Windows loader catches faults
  // raised by a DLL's initialisation and fails the load; jumping out of it would leave the
  // loader lock held). Without such a handler the process dies as it would unguarded.
  Observe,
};

struct GuardOutcome {
  bool faulted = false;
  std::uint32_t code = 0;  // Windows exception code of the (first) fault seen
};

// fn(context) runs on the calling thread. Guards nest. C++ exceptions pass through unchanged.
GuardOutcome RunGuardedCall(void (*fn)(void*), void* context, GuardMode mode = GuardMode::Recover);

template <class F>
GuardOutcome RunGuarded(F&& f, GuardMode mode = GuardMode::Recover) {
  using Fn = std::remove_reference_t<F>;
  return RunGuardedCall([](void* p) { (*static_cast<Fn*>(p))(); }, static_cast<void*>(&f), mode);
}

}  // namespace vosk::platform

/*
 * Turns fatal CPU signals into fault reports and decides what becomes of the process. The handler
 * first tells the first-chance hook, then looks for a guard record on the faulting thread; a
 * recovering guard is jumped back to, and anything else goes to the handler that was installed
 * before, or to the unhandled hook and the default action. Hooks are atomics because the handler
 * can interrupt any code. The remaining functions serve crash reporting: naming a module, printing
 * the message and opening a folder.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "runner/platform/crash_handlers.h"
#include "runner/platform/posix/fault_signals.h"

extern char** environ;

namespace vosk::platform {

namespace detail {
// Per thread, so a fault can only jump into a guard on its own stack; RunGuardedCall links nested
// records through previous.
thread_local GuardRecord* t_guard = nullptr;
}  // namespace detail

namespace {

std::atomic<FirstChanceHook> g_first_chance{nullptr};
std::atomic<UnhandledFaultHook> g_unhandled{nullptr};
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Indexed by signal number; filled once at installation and read by the handler to chain on.
struct sigaction g_previous[NSIG];

std::uint32_t CodeForSignal(int sig, const siginfo_t* info) {
  const int c = info ? info->si_code : 0;
  switch (sig) {
    case SIGSEGV: return kStatusAccessViolation;
    case SIGBUS: return kStatusInPageError;
    case SIGILL: return (c == ILL_PRVOPC || c == ILL_PRVREG) ? kStatusPrivilegedInstruction : kStatusIllegalInstruction;
    case SIGFPE:
      // An integer division by zero on x86 arrives as SIGFPE with FPE_INTDIV and so becomes
      // kStatusIntegerDivideByZero.
      switch (c) {
        case FPE_INTDIV: return kStatusIntegerDivideByZero;
        case FPE_INTOVF: return kStatusIntegerOverflow;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return kStatusFloatInvalidOperation;
      }
    default: return 0;
  }
}

const void* InstructionAddress(void* context) {
  if (!context) return nullptr;
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

void OnFaultSignal(int sig, siginfo_t* info, void* context) {
  // The interrupted code may be about to read errno, so each path that returns from here puts it
  // back.
  const int saved_errno = errno;
  FaultReport report{CodeForSignal(sig, info), InstructionAddress(context), info};
  // Runs even for faults that a guard then recovers from.
  if (auto hook = g_first_chance.load(std::memory_order_acquire)) hook(report);

  if (detail::GuardRecord* guard = detail::t_guard) {
    // The first fault's code is kept; a later one under the same guard does not overwrite it.
    if (!guard->faulted) {
      guard->faulted = 1;
      guard->code = report.code;
    }
    // Does not return: control resumes at the guard's sigsetjmp, which also restores the signal
    // mask. In other modes the fault is only recorded and handling goes on below.
    if (guard->mode == GuardMode::Recover) siglongjmp(guard->jump, 1);
  }

  const struct sigaction& previous = g_previous[sig];
  // SA_SIGINFO tells which member of the handler union is valid, so it is tested before either is
  // used.
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(sig, info, context);
    errno = saved_errno;
    return;
  }
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    errno = saved_errno;
    return;
  }

  if (auto hook = g_unhandled.load(std::memory_order_acquire)) hook(&report);
  // End as an unguarded process would: the default action, triggered again by the faulting
  // instruction on return (or raised here when the signal was sent rather than caused).
  signal(sig, SIG_DFL);
  // Signals sent by kill or raise have codes of 0 or less. The signal is still blocked here, so
  // the raised one is delivered once this handler returns.
  if (!info || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

}  // namespace

namespace detail {

void EnsureFaultSignalHandlers() {
  static std::once_flag once;
  // A second installation would save OnFaultSignal as its own predecessor, and chaining would then
  // recurse without end.
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaction(sig, &action, &g_previous[sig]);
  });
}

}  // namespace detail

void InstallUnhandledFaultHook(UnhandledFaultHook hook) {
  // Stored before the handlers go in, so a fault right after installation already finds the hook.
  g_unhandled.store(hook, std::memory_order_release);
  detail::EnsureFaultSignalHandlers();
}

void InstallFirstChanceHook(FirstChanceHook hook) {
  g_first_chance.store(hook, std::memory_order_release);
  detail::EnsureFaultSignalHandlers();
}

void ModuleFileNameForAddress(const void* address, char* out, std::size_t out_size) {
  if (!out || out_size == 0) return;
  Dl_info info{};
  const char* name = "?";
  if (address && dladdr(address, &info) != 0 && info.dli_fname && *info.dli_fname) {
    name = info.dli_fname;
    // Only the last path component is kept: /usr/lib/libm.so.6 gives libm.so.6.
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    if (!*name) name = "?";
  }
  std::size_t n = std::strlen(name);
  // Cut to fit with the NUL: libm.so.6 in a 5-byte buffer becomes libm.
  if (n >= out_size) n = out_size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

std::string ModuleFileNameForAddress(const void* address) {
  char buf[512];
  ModuleFileNameForAddress(address, buf, sizeof buf);
  return buf;
}

bool WriteCrashDump(const std::filesystem::path&, const FaultReport*) {
  return false;  // no minidump format here; the system's core dump takes its place
}

void ShowCrashMessageBox(std::string_view caption_utf8, std::string_view text_utf8) {
  // Plain write(2): this runs while the process is dying.
  auto put = [](std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::write(2, s.data(), s.size());
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  };
  put(caption_utf8);
  put("\n");
  put(text_utf8);
  put("\n");
}

void OpenFolderInShell(const std::filesystem::path& folder) {
  static const char kOpener[] = "/usr/bin/xdg-open";
  struct stat st {};
  if (folder.empty() || ::stat(kOpener, &st) != 0) return;
  // Without an X11 or Wayland display there is nothing to show the folder on, so nothing is
  // started.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
  std::string arg = folder.string();
  char* argv[] = {const_cast<char*>(kOpener), arg.data(), nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, kOpener, nullptr, nullptr, argv, environ);
}

}  // namespace vosk::platform

/*
 * Runs a cleanup callback when SIGTERM or SIGHUP arrives, then lets the signal end the process.
 * The handler only records the signal and writes a byte to a pipe; a detached thread wakes on it
 * and does the real work, which would not be allowed inside a handler.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "runner/platform/session_end.h"

namespace vosk::platform {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

void OnSessionSignal(int sig) {
  int expected = 0;
  // Only the first signal gets through; repeats during cleanup are ignored.
  if (g_signal.compare_exchange_strong(expected, sig)) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &b, 1);
  }
}
}  // namespace

bool InstallSessionEndWatcher(std::function<void()> on_end) {
  // Later calls return false and their callback is dropped.
  static std::once_flag once;
  bool installed = false;
  std::call_once(once, [&] {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    std::thread([on_end = std::move(on_end)] {
      char b;
      while (::read(g_pipe[0], &b, 1) < 0) {
      }
      if (on_end) on_end();
      // End as the signal asked, now that the cleanup ran.
      const int sig = g_signal.load();
      ::signal(sig, SIG_DFL);
      ::raise(sig);
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnSessionSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    installed = true;
  });
  return installed;
}

}  // namespace vosk::platform

/*
 * Sleeps on a condition variable, so that Wake can end a cancelled wait early.
 */
#include "runner/core/sleeper.h"

namespace vosk {

bool SteadySleeper::SleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool cancelled =
      wake_.wait_for(lock, duration, [cancel] { return cancel && cancel->load(); });
  return !cancelled;
}

// Set the cancel flag first. Passing through the mutex keeps the notification from falling between
// a sleeper's flag check and its wait.
void SteadySleeper::Wake() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

}  // namespace vosk

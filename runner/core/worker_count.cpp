/*
 * Counts running workers under one mutex and wakes the waiters when the count reaches zero; each
 * Enter needs one later Leave.
 */
#include "runner/core/worker_count.h"

namespace vosk {

void WorkerCount::Enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++running_;
}

void WorkerCount::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool WorkerCount::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

}  // namespace vosk

/*
 * Keeps posted tasks in a mutex-guarded queue that the receiving thread drains itself: Post adds a
 * task and wakes waiters, RunPending takes tasks out one by one, and RunUntil sleeps between them.
 */
#include "runner/core/channel/task_dispatcher.h"

namespace vosk {

void QueuedTaskDispatcher::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  posted_.notify_all();
}

size_t QueuedTaskDispatcher::RunPending(size_t limit) {
  size_t ran = 0;
  while (ran < limit) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so a task may itself call Post without deadlocking. An empty
    // function is skipped but still counts towards the limit.
    if (task) task();
    ++ran;
  }
  return ran;
}

bool QueuedTaskDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    RunPending();
    if (done()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty() && !posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
      lock.unlock();
      RunPending();
      return done();
    }
  }
}

size_t QueuedTaskDispatcher::PendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

}  // namespace vosk

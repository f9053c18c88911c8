#pragma once
// Where a side of the channels runs its work: replies and events are handed to the receiving
// side's dispatcher and run later on its thread, never inside the call that produced them.
#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vosk {

class TaskDispatcher {
 public:
  virtual ~TaskDispatcher() = default;
  // Callable from any thread. Tasks run on the dispatcher's thread in the order they were posted.
  virtual void Post(std::function<void()> task) = 0;
};

// A dispatcher whose thread runs the queue explicitly: for tests, benchmarks and any loop that
// is not the UI toolkit's.
class QueuedTaskDispatcher : public TaskDispatcher {
 public:
  void Post(std::function<void()> task) override;

  // Runs the tasks queued so far (and those they post, up to `limit` in all); returns how many ran.
  size_t RunPending(size_t limit = static_cast<size_t>(-1));

  // Runs queued tasks as they arrive until `done` holds or `timeout` passes; returns done().
  // The timeout only guards against a hang; a passing caller never reaches it.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

  size_t PendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace vosk

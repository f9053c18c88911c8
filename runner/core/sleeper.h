#pragma once
// How the host's background threads wait (the monitor's second, the pause before a retry), so
// that tests can move time themselves instead of sleeping.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vosk {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits `duration`; returns false early when `cancel` (may be null) is set and Wake() runs.
  virtual bool SleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) = 0;
  // Makes every sleeper look at its cancel flag again.
  virtual void Wake() = 0;
};

// Real time on the steady clock.
class SteadySleeper : public Sleeper {
 public:
  bool SleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace vosk

#pragma once
#include <QCoro/QCoroFwd>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace vosk {

// A cancellable one-shot timer registration. Copies share the registration; cancelling any
// copy cancels the callback. A default-constructed handle is inactive.
class TimerHandle {
 public:
  struct State {
    bool active = true;
  };
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void cancel() {
    if (state_) state_->active = false;
  }
  bool active() const { return state_ && state_->active; }

 private:
  std::shared_ptr<State> state_;
};

// Time as the application sees it. Everything that waits or stamps goes through a Clock so
// that tests drive time with FakeClock instead of waiting for real seconds.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual qint64 nowMs() const = 0;        // wall clock, milliseconds since the Unix epoch
  virtual qint64 monotonicMs() const = 0;  // never goes back; for durations and deadlines
  // Wall clock in microseconds since the epoch, for stamps that show sub-millisecond time
  // (log lines). Clocks that only know milliseconds report whole milliseconds.
  virtual qint64 nowUs() const { return nowMs() * 1000; }
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

  // Runs fn once after delayMs on the UI thread, unless cancelled or context was destroyed.
  virtual TimerHandle schedule(qint64 delayMs, QObject* context, std::function<void()> fn) = 0;

  // Suspends the calling coroutine for delayMs.
  QCoro::Task<void> sleep(qint64 delayMs);

  // The process-wide clock: the system clock unless a test installed another.
  static Clock& instance();
  static void setInstance(Clock* clock);  // nullptr restores the system clock
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override;
  qint64 monotonicMs() const override;
  qint64 nowUs() const override;
  TimerHandle schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override;
};

}  // namespace vosk

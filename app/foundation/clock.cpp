/*
 * Supplies wall-clock and monotonic time, one-shot timers and a coroutine sleep built on those
 * timers. Callers reach the clock through a replaceable process-wide instance.
 */
#include "app/foundation/clock.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdint>

namespace vosk {
namespace {
// Not owned: a clock set here must outlive its use, and null brings back the system clock.
Clock* g_clock = nullptr;

struct SleepAwaiter {
  Clock* clock;
  qint64 delayMs;
  // A delay of zero or less continues at once, without a timer.
  bool await_ready() const noexcept { return delayMs <= 0; }
  void await_suspend(std::coroutine_handle<> handle) {
    clock->schedule(delayMs, nullptr, [handle]() mutable { handle.resume(); });
  }
  void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<void> Clock::sleep(qint64 delayMs) { co_await SleepAwaiter{this, delayMs}; }

Clock& Clock::instance() {
  static SystemClock system;
  return g_clock ? *g_clock : system;
}

void Clock::setInstance(Clock* clock) { g_clock = clock; }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::nowUs() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::monotonicMs() const {
  // Starts at the first call, so only differences between readings mean anything.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

TimerHandle SystemClock::schedule(qint64 delayMs, QObject* context, std::function<void()> fn) {
  auto state = std::make_shared<TimerHandle::State>();
  QPointer<QObject> guard(context);
  // Tells "no context given" from "context destroyed since", as the guard is null in both cases.
  const bool hasContext = context != nullptr;
  QTimer::singleShot(static_cast<int>(std::clamp<qint64>(delayMs, 0, INT32_MAX)), Qt::PreciseTimer, [state, guard, hasContext, fn = std::move(fn)] {
    if (!state->active) return;
    // Cleared before the callback runs, so the handle's shared state is already inactive inside
    // it.
    state->active = false;
    if (hasContext && !guard) return;
    fn();
  });
  return TimerHandle(state);
}

}  // namespace vosk

#pragma once
#include "app/foundation/clock.h"

#include <map>
#include <utility>

namespace vosk::test {

// A clock that only moves when the test says so. advance() fires every due callback in time
// order, setting now() to each callback's due time, and runs queued Qt events between them so
// coroutine continuations and queued signals settle as they would in real time.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 startEpochMs = 1'767'225'600'000 /* 2026-01-01T00:00:00Z */);
  ~FakeClock() override;

  qint64 nowMs() const override { return wallMs_; }
  qint64 monotonicMs() const override { return monoMs_; }
  TimerHandle schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override;

  void advance(qint64 ms);
  void setWallMs(qint64 epochMs) { wallMs_ = epochMs; }  // jumps the wall clock only
  int pendingTimers() const;
  // Whether a live timer is due at that monotonic time: tells a test which limit code running
  // on another thread's signals has armed by now.
  bool hasTimerDueAt(qint64 monotonicMs) const;
  // The monotonic due time of the earliest live timer, or -1 when none is armed. Lets a test
  // step only to short waits it expects, never onto a request's time limit while the request
  // is still travelling over loopback.
  qint64 nextDueMs() const;

  // Installs itself as Clock::instance() for its lifetime.
  class Scope;

 private:
  struct Entry {
    std::shared_ptr<TimerHandle::State> state;
    QPointer<QObject> context;
    bool hasContext;
    std::function<void()> fn;
  };
  qint64 wallMs_;
  qint64 monoMs_ = 0;
  quint64 seq_ = 0;
  std::multimap<std::pair<qint64, quint64>, Entry> timers_;
};

class FakeClock::Scope {
 public:
  explicit Scope(FakeClock& clock) { Clock::setInstance(&clock); }
  ~Scope() { Clock::setInstance(nullptr); }
};

// Runs queued events until none are left (bounded).
void pumpEvents(int rounds = 5);

}  // namespace vosk::test

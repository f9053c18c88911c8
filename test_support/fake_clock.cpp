/*
 * Keeps timers sorted by due time and moves time forward by taking them out one by one, shifting
 * wall and monotonic time by the same amount.
 */
#include "test_support/fake_clock.h"

#include <QCoreApplication>

namespace vosk::test {

FakeClock::FakeClock(qint64 startEpochMs) : wallMs_(startEpochMs) {}

FakeClock::~FakeClock() {
  if (&Clock::instance() == this) Clock::setInstance(nullptr);
}

TimerHandle FakeClock::schedule(qint64 delayMs, QObject* context, std::function<void()> fn) {
  auto state = std::make_shared<TimerHandle::State>();
  // A negative delay counts as due now. seq_ breaks ties, so timers due at the same time fire in
  // the order they were armed.
  timers_.emplace(std::make_pair(monoMs_ + std::max<qint64>(0, delayMs), seq_++),
                  Entry{state, QPointer<QObject>(context), context != nullptr, std::move(fn)});
  return TimerHandle(state);
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = monoMs_ + std::max<qint64>(0, ms);
  pumpEvents();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    // Taken out before its callback runs, so the callback may schedule more; a new timer due by
    // the target still fires in this call.
    auto node = timers_.extract(timers_.begin());
    const qint64 due = node.key().first;
    wallMs_ += due - monoMs_;
    monoMs_ = due;
    Entry& e = node.mapped();
    if (e.state->active && (!e.hasContext || e.context)) {
      e.state->active = false;
      e.fn();
    }
    pumpEvents();
  }
  wallMs_ += target - monoMs_;
  monoMs_ = target;
  pumpEvents();
}

int FakeClock::pendingTimers() const {
  int n = 0;
  // Inactive entries stay in the map until their time comes, so they must be skipped here.
  for (const auto& [key, e] : timers_) n += e.state->active ? 1 : 0;
  return n;
}

bool FakeClock::hasTimerDueAt(qint64 monotonicMs) const {
  for (auto it = timers_.lower_bound({monotonicMs, 0}); it != timers_.end() && it->first.first == monotonicMs; ++it)
    if (it->second.state->active) return true;
  return false;
}

qint64 FakeClock::nextDueMs() const {
  for (const auto& [key, e] : timers_)
    if (e.state->active) return key.first;
  return -1;
}

void pumpEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace vosk::test

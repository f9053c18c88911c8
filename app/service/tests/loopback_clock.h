#pragma once
// Moving a fake clock along a flow that talks to the local provider over loopback.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

#include "app/service/transport/http_client.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

namespace vosk::test {

// One step: towards the next armed timer, at most `maxStepMs`, and not at all while an
// exchange is still on its way. On a busy machine a loopback reply can take long in real time;
// the clock must not run its request into the time limit meanwhile. (A reply the provider holds
// back on this clock never comes this way: such tests move the clock themselves.)
inline void stepBetweenRequests(FakeClock& clock, qint64 maxStepMs) {
  if (HttpClient::inFlight() > 0) return;
  const qint64 due = clock.nextDueMs();
  if (due < 0) return;
  clock.advance(std::min(maxStepMs, std::max<qint64>(0, due - clock.monotonicMs())));
}

// Runs events until no exchange is on its way (bounded in real time): what a test started and
// left running ends over the loopback before its fixture goes.
inline bool settleExchanges(int guardMs = 5000) {
  return detail::spinUntil([] { return HttpClient::inFlight() == 0; }, guardMs);
}

// Runs events until `done`, stepping the clock as above after each `settleMs` of events, so
// that what the last step released runs first. Bounded in real time, as a guard only.
inline bool driveBetweenRequests(FakeClock& clock, const std::function<bool()>& done, qint64 maxStepMs,
                                 int settleMs = 10, int guardMs = 30'000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > guardMs) return false;
    detail::spinUntil(done, settleMs);
    if (!done()) stepBetweenRequests(clock, maxStepMs);
  }
  return true;
}

}  // namespace vosk::test

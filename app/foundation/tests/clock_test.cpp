/*
 * Runs callbacks and coroutines against a clock that moves only when a test advances it. Callbacks
 * run in due order during the advance that reaches them, unless cancelled or left without their
 * context object. TaskProbe holds a coroutine that may still be suspended, so a test checks done()
 * or failed() before reading get(). The last test uses Clock::instance() instead.
 */
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

namespace vosk {
namespace {

QCoro::Task<int> sleepThenReturn(Clock& clock, qint64 ms, int value) {
  co_await clock.sleep(ms);
  co_return value;
}

QCoro::Task<int> sleepThenThrow(Clock& clock) {
  co_await clock.sleep(10);
  throw std::runtime_error("boom");
}

TEST(FakeClock, FiresTimersInDueOrderAndMovesTime) {
  test::FakeClock clock;
  std::vector<int> order;
  const qint64 start = clock.nowMs();
  clock.schedule(300, nullptr, [&] { order.push_back(3); });
  clock.schedule(100, nullptr, [&] {
    order.push_back(1);
    EXPECT_EQ(clock.nowMs(), start + 100);
  });
  // Due at 200, inside the first advance of 250, so only the cancel keeps 2 out of the order.
  auto cancelled = clock.schedule(200, nullptr, [&] { order.push_back(2); });
  cancelled.cancel();
  clock.advance(250);
  EXPECT_EQ(order, (std::vector<int>{1}));
  clock.advance(50);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(clock.nowMs(), start + 300);
}

TEST(FakeClock, DestroyedContextSkipsCallback) {
  test::FakeClock clock;
  bool fired = false;
  auto* ctx = new QObject;
  clock.schedule(10, ctx, [&] { fired = true; });
  delete ctx;
  clock.advance(20);
  EXPECT_FALSE(fired);
}

TEST(TaskRunner, CoroutineSleepsOnFakeClock) {
  test::FakeClock clock;
  test::TaskProbe<int> probe(sleepThenReturn(clock, 30'000, 7));
  // One millisecond short of 30'000; the next advance lands exactly on the deadline.
  clock.advance(29'999);
  EXPECT_FALSE(probe.done());
  clock.advance(1);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.get(), 7);
}

TEST(TaskRunner, ThrowAfterSuspensionReachesTheTest) {
  test::FakeClock clock;
  test::TaskProbe<int> probe(sleepThenThrow(clock));
  clock.advance(10);
  ASSERT_TRUE(probe.failed());
  EXPECT_THROW(probe.get(), std::runtime_error);
}

TEST(TaskRunner, RunTaskOnSystemClock) {
  EXPECT_EQ(test::runTask(sleepThenReturn(Clock::instance(), 1, 5)), 5);
}

}  // namespace
}  // namespace vosk

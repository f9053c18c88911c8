/*
 * Checks a countdown and a scrolling text line by moving a fake clock, so intervals and pauses are
 * exact. The countdown tests change the expiry or the active flag and read the interval, the tick
 * count and the pending timers. The marquee tests act as the view: they set widths, end a frame so
 * that overflow is judged, and answer an animateTo signal with animationFinished() before the next
 * pause runs.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/shell/components/countdown_ticker.h"
#include "app/shell/components/marquee_controller.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"

using namespace vosk;
using namespace vosk::test;

namespace {
struct TickerFixture : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  qint64 nowSeconds() const { return clock.nowMs() / 1000; }
};
}  // namespace

TEST_F(TickerFixture, CountdownTicksPerMinuteUntilTheLastDayThenPerSecond) {
  CountdownTicker ticker;
  // Starts 86,491 s before expiry; the first minute leaves 86,431 s, still above the 86,400 s at
  // which ticks become one per second.
  ticker.setExpiry(nowSeconds() + 86'401 + 90);
  ticker.setActive(true);
  EXPECT_EQ(ticker.intervalMs(), 60'000);
  clock.advance(60'000);
  EXPECT_EQ(ticker.ticks(), 1);
  EXPECT_EQ(ticker.intervalMs(), 60'000);  // 86,431 s left
  clock.advance(60'000);                   // 86,371 s left: switches
  EXPECT_EQ(ticker.ticks(), 2);
  EXPECT_EQ(ticker.intervalMs(), 1000);
  clock.advance(5'000);
  EXPECT_EQ(ticker.ticks(), 7);
}

TEST_F(TickerFixture, CountdownBoundaryAndPastExpiry) {
  CountdownTicker ticker;
  ticker.setExpiry(nowSeconds() + 86'401);
  ticker.setActive(true);
  EXPECT_EQ(ticker.intervalMs(), 60'000);
  // The limit belongs to the faster side: 86,401 s left ticks by the minute, 86,400 s by the
  // second.
  ticker.setExpiry(nowSeconds() + 86'400);
  EXPECT_EQ(ticker.intervalMs(), 1000);
  ticker.setExpiry(nowSeconds() - 5);
  EXPECT_EQ(ticker.intervalMs(), 0);
  EXPECT_EQ(clock.pendingTimers(), 0);
  // Reaching expiry while running does not stop the ticker, unlike setting an expiry already past.
  // The total of 10 also shows that the setExpiry() calls added no ticks.
  ticker.setExpiry(nowSeconds() + 3);
  clock.advance(10'000);  // keeps ticking past zero until removed
  EXPECT_EQ(ticker.ticks(), 10);
  ticker.setActive(false);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(TickerFixture, CountdownSleepsWhileInactiveAndIsCurrentAgainWhenActivated) {
  CountdownTicker ticker;
  ticker.setExpiry(nowSeconds() + 600);
  ticker.setActive(true);
  clock.advance(3'000);
  EXPECT_EQ(ticker.ticks(), 3);
  ticker.setActive(false);
  EXPECT_EQ(clock.pendingTimers(), 0);
  clock.advance(60'000);  // off screen: nothing ticks
  EXPECT_EQ(ticker.ticks(), 3);
  QSignalSpy ticked(&ticker, &CountdownTicker::ticked);
  ticker.setActive(true);
  EXPECT_EQ(ticked.count(), 1) << "the countdown is read again at once";
  EXPECT_EQ(ticker.secondsLeft(), 600 - 63);
  clock.advance(1'000);
  // The signal sent on activation is not counted in ticks(), hence 3 + 1.
  EXPECT_EQ(ticker.ticks(), 4);
}

TEST(MarqueeDuration, ThirtyMsPerPixelClampedToOneToFiveSeconds) {
  EXPECT_EQ(MarqueeController::scrollDurationMs(10), 1000);
  EXPECT_EQ(MarqueeController::scrollDurationMs(100), 3000);
  EXPECT_EQ(MarqueeController::scrollDurationMs(400), 5000);
  // 33.35 px at 30 ms is 1000.5, returned as 1000; 50.9 px gives 1527, so the width is not cut to
  // whole pixels first.
  EXPECT_EQ(MarqueeController::scrollDurationMs(33.35), 1000);
  EXPECT_EQ(MarqueeController::scrollDurationMs(50.9), 1527);
}

TEST_F(TickerFixture, MarqueeLoopsWhileOverflowingAndStopsWhenItFits) {
  MarqueeController line;
  QSignalSpy overflow(&line, &MarqueeController::overflowChanged);
  QSignalSpy animate(&line, &MarqueeController::animateTo);
  line.setContentWidth(300);
  line.setTextLength(40);
  line.setViewWidth(200);
  line.setActive(true);
  frames.endFrame();
  ASSERT_EQ(overflow.count(), 1);
  EXPECT_TRUE(overflow.at(0).at(0).toBool());
  clock.advance(1999);
  EXPECT_EQ(animate.count(), 0);
  clock.advance(1);
  ASSERT_EQ(animate.count(), 1);
  // The text overhangs by 300 - 200 = 100 px, and 100 px at 30 ms each take 3000 ms.
  EXPECT_DOUBLE_EQ(animate.at(0).at(0).toDouble(), 100);
  EXPECT_EQ(animate.at(0).at(1).toInt(), 3000);
  EXPECT_TRUE(animate.at(0).at(2).toBool());
  line.setOffset(100);
  line.animationFinished();
  clock.advance(2000);
  ASSERT_EQ(animate.count(), 2);
  EXPECT_DOUBLE_EQ(animate.at(1).at(0).toDouble(), 0);
  // The way back takes 260 ms, not the 3000 ms of the same distance forward.
  EXPECT_EQ(animate.at(1).at(1).toInt(), 260);
  line.animationFinished();  // back at the start: the cycle repeats
  clock.advance(2000);
  EXPECT_EQ(animate.count(), 3);

  // A resize that makes the text fit: jump back, stop, tell the owner once.
  QSignalSpy jump(&line, &MarqueeController::jumpTo);
  line.setViewWidth(400);
  frames.endFrame();
  EXPECT_EQ(overflow.count(), 2);
  EXPECT_FALSE(overflow.at(1).at(0).toBool());
  EXPECT_EQ(jump.count(), 1);
  EXPECT_EQ(clock.pendingTimers(), 0);
  line.setViewWidth(401);
  frames.endFrame();
  EXPECT_EQ(overflow.count(), 2);
}

TEST_F(TickerFixture, MarqueeKeepsItsStateForANewTextOfEqualLength) {
  MarqueeController line;
  line.setContentWidth(100);
  line.setTextLength(10);
  line.setViewWidth(200);
  line.setActive(true);
  frames.endFrame();
  EXPECT_FALSE(line.overflow());
  // 500 px would overflow the 200 px view, but an unchanged text length does not cause a new
  // measurement; the view width change to 199 below does.
  line.setContentWidth(500);  // a different text of the same length
  line.setTextLength(10);
  frames.endFrame();
  EXPECT_FALSE(line.overflow());
  line.setViewWidth(199);
  frames.endFrame();
  EXPECT_TRUE(line.overflow());
}

// The heartbeat scheduler against the local provider: the 30-minute rhythm, the skip after a
// recent signed request, the resume path, hiding, and failures.
#include "app/service/data/event_service.h"
#include "app/service/device/heartbeat_scheduler.h"
#include "app/service/tests/data_fixture.h"

namespace vosk::test {
namespace {

const QString kBeat = QString::fromLatin1(DeviceService::kHeartbeatPath);
const QString kPoll = QString::fromLatin1(EventService::kPollPath);
constexpr qint64 kMinute = 60'000;

class HeartbeatTest : public DataFixture {
 protected:
  AppLifecycle lifecycle;
  std::unique_ptr<EventService> events;
  std::unique_ptr<HeartbeatScheduler> beats;

  void SetUp() override {
    DataFixture::SetUp();
    events = std::make_unique<EventService>(&stack->api(), storage.get());
    ServiceRegistry::instance().putExternal<EventService>(events.get());
    beats = std::make_unique<HeartbeatScheduler>(&stack->devices(), &lifecycle);
    beats->start();
  }
  void TearDown() override {
    waitFor([&] { return !beats->busy() && !events->polling(); }, 3000);
    quiesce();
    beats.reset();
    ServiceRegistry::instance().remove<EventService>();
    pumpEvents();
    events.reset();
    DataFixture::TearDown();
  }
  int beatsSent() const { return server.countRequests(kBeat); }
  // Moves the clock and lets any heartbeat it started finish.
  void advance(qint64 ms) {
    clock.advance(ms);
    waitFor([&] { return !beats->busy(); });
  }
};

TEST_F(HeartbeatTest, NothingIsSentBeforeTheDeviceIsRegistered) {
  ASSERT_FALSE(stack->devices().identity());
  advance(31 * kMinute);
  lifecycle.report(AppLifecycleState::resumed);
  pumpEvents();
  EXPECT_EQ(beatsSent(), 0);
  EXPECT_TRUE(logs.empty());
}

TEST_F(HeartbeatTest, ATickAfterARecentSignedRequestIsSkipped) {
  advance(20 * kMinute);
  post(QString::fromLatin1(kEcho));  // registers the device and signs a request
  advance(10 * kMinute);             // the tick, 10 minutes after that request
  EXPECT_EQ(beatsSent(), 0);
  // The event poll after a heartbeat is itself a signed request; nothing else is signed here.
  advance(30 * kMinute);
  ASSERT_TRUE(waitFor([&] { return beatsSent() == 1; }));
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kPoll) == 1; }));
}

TEST_F(HeartbeatTest, HidingStopsThePeriodAndResumingSendsAtOnceAndRestartsIt) {
  post(QString::fromLatin1(kEcho));
  lifecycle.report(AppLifecycleState::hidden);
  EXPECT_FALSE(beats->armed());
  advance(3 * 30 * kMinute);
  EXPECT_EQ(beatsSent(), 0);

  lifecycle.report(AppLifecycleState::resumed);  // no 30-minute skip on this path
  ASSERT_TRUE(waitFor([&] { return beatsSent() == 1; }));
  EXPECT_TRUE(beats->armed());
  waitFor([&] { return !beats->busy(); });
  lifecycle.report(AppLifecycleState::inactive);  // changes nothing
  EXPECT_TRUE(beats->armed());
  advance(30 * kMinute - 1);
  EXPECT_EQ(beatsSent(), 1);
  // The poll that followed the resume heartbeat was signed at the resume; 30 minutes later
  // the tick is due again.
  advance(1);
  ASSERT_TRUE(waitFor([&] { return beatsSent() == 2; }));
}

TEST_F(HeartbeatTest, AFailedHeartbeatIsLoggedAndPollsNoEvents) {
  post(QString::fromLatin1(kEcho));
  sim::Fault down;
  down.httpStatus = 503;
  server.injectFault(kBeat, down);
  runTask(beats->run());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "heartbeat failed: "));
  EXPECT_EQ(server.countRequests(kPoll), 0);
  EXPECT_FALSE(beats->busy());
  // The next run works again.
  runTask(beats->run());
  EXPECT_EQ(beatsSent(), 2);
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kPoll) == 1; }));
}

TEST_F(HeartbeatTest, ASecondRunWhileOneIsBusyReturnsAtOnce) {
  post(QString::fromLatin1(kEcho));
  sim::Fault slow;
  slow.delayMs = 5'000;
  server.injectFault(kBeat, slow);
  TaskProbe<void> first(beats->run());
  ASSERT_TRUE(waitFor([&] { return beatsSent() == 1; }));
  TaskProbe<void> second(beats->run());
  EXPECT_TRUE(second.done());
  clock.advance(5'000);
  ASSERT_TRUE(waitFor([&] { return first.done(); }));
  EXPECT_EQ(beatsSent(), 1);
}

TEST_F(HeartbeatTest, CloseCancelsTheTimer) {
  post(QString::fromLatin1(kEcho));
  beats->close();
  advance(2 * 30 * kMinute);
  lifecycle.report(AppLifecycleState::resumed);
  pumpEvents();
  EXPECT_EQ(beatsSent(), 0);
}

}  // namespace
}  // namespace vosk::test

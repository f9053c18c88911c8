// The event poller against the local provider: polling, acknowledgement, the stored id, the
// sharing window, the sign-out generation and the dispatch of every event type.
#include "app/service/data/activity_service.h"
#include "app/service/data/event_service.h"
#include "app/service/data/notice_service.h"
#include "app/service/tests/data_fixture.h"
#include "sim/provider/routes/event_routes.h"

namespace vosk::test {
namespace {

using sim::EventRoutes;
using nlohmann::json;

// Checks the event poller from queue to receiver: a test pushes events into the simulated
// provider, or rewrites its reply, runs a poll, and then looks at what the fakes were asked to do,
// which id was stored and whether an acknowledgement went out. The since id ties these together:
// start() reads it from storage, a poll sends it, and a higher next_id replaces it and is
// acknowledged. A poll does not wait for its acknowledgement, so tests wait for it separately. A
// sign-out in the middle of a batch breaks this chain and leaves the id at 0.
const QString kPoll = QString::fromLatin1(EventService::kPollPath);
const QString kAck = QString::fromLatin1(EventService::kAckPath);

// The service works on the base fixture's storage, so a test can change the stored id behind its
// back and have it picked up by calling start() again.
class EventsTest : public DataFixture {
 protected:
  std::unique_ptr<EventService> events;

  void SetUp() override {
    DataFixture::SetUp();
    events = std::make_unique<EventService>(&stack->api(), storage.get());
    events->start();
    // The registry gets plain pointers while the unique_ptr keeps ownership. The same object is
    // entered twice, the second time in the account-reset slot, so TearDown has to take out both
    // entries.
    ServiceRegistry::instance().putExternal<EventService>(events.get());
    ServiceRegistry::instance().putExternal<AccountResetAt<AccountResetSlot::eventService>>(events.get());
  }
  void TearDown() override {
    // Order matters: running work settles first, then both registry entries go, so that nothing
    // can look up the service when it is destroyed. The base fixture comes last because the
    // service was built on its API stack and storage.
    quiesce();
    ServiceRegistry::instance().remove<AccountResetAt<AccountResetSlot::eventService>>();
    ServiceRegistry::instance().remove<EventService>();
    pumpEvents();
    events.reset();
    DataFixture::TearDown();
  }

  void poll() { runTask(events->poll()); }
  // Needs at least one recorded acknowledgement, so wait with acked() first.
  json lastAckBody() { return server.requestsTo(kAck).last().json(); }
  // Waits for the acknowledgement that a poll started without waiting for.
  bool acked(int n) { return answered(kAck, n); }
  // Replaces the poll reply's `data` for the next poll.
  void replyData(json data) {
    sim::Fault f;
    // The data is captured by value because the rewrite runs during a later poll, when this
    // function's argument is gone. Only `data` is replaced; the rest of the provider's reply stays
    // as it was.
    f.rewrite = [data](json& body) { body["data"] = data; };
    server.injectFault(kPoll, f);
  }
};

TEST_F(EventsTest, PollDispatchesStoresAndAcknowledgesTheHighestId) {
  const std::string me = account();
  EventRoutes::pushToAccount(server, me, "nodes_updated");
  // Ids grow with each push, so the second one is the highest of the batch and the one expected in
  // the store and in the acknowledgement.
  const long long last = EventRoutes::pushToAccount(server, me, "config_updated");
  poll();
  EXPECT_EQ(servers.calls, QStringList{"startFetch"});
  // The reloads caused by config_updated may still be running when the poll returns, hence the
  // wait instead of a direct check.
  ASSERT_TRUE(waitFor([&] { return siteLoads() == 1 && bundleLoads() == 1; }));
  EXPECT_EQ(events->sinceId(), last);
  EXPECT_EQ(storage->readInt(EventService::kSinceIdKey), last);
  ASSERT_TRUE(acked(1));
  EXPECT_EQ(lastAckBody(), json({{"up_to_id", last}}));
  EXPECT_TRUE(EventRoutes::pending(server, me).empty());
  // With nothing stored, the first request starts from 0.
  EXPECT_EQ(server.requestsTo(kPoll).first().json(), json({{"since_id", 0}, {"wait", 0}}));

  // The stored id is where the next run starts.
  EventService next(&stack->api(), storage.get());
  // A second service on the same storage stands for the next run: it must get the id from start()
  // alone, without polling.
  next.start();
  EXPECT_EQ(next.sinceId(), last);
}

TEST_F(EventsTest, NextIdRules) {
  // `since` is the id stored before the poll and `expectedSince` the one held after it. An
  // acknowledgement is due exactly when the id moved.
  struct Case {
    const char* name;
    qint64 since;
    json data;
    qint64 expectedSince;
    bool ack;
  } cases[] = {
      {"greater next is stored and acknowledged", 10, {{"events", json::array()}, {"next_id", 12}}, 12, true},
      {"equal next is neither", 12, {{"events", json::array()}, {"next_id", 12}}, 12, false},
      {"decimal next is truncated", 10, {{"events", json::array()}, {"next_id", 12.9}}, 12, true},
      {"missing next is neither", 10, {{"events", json::array()}}, 10, false},
      {"text next counts as missing", 10, {{"events", json::array()}, {"next_id", "12"}}, 10, false},
      {"missing events list is empty", 10, {{"next_id", 11}}, 11, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runTask(storage->write(EventService::kSinceIdKey, c.since));
    // start() reloads the id just written. Without it the 12 left by the earlier cases would
    // remain, and the decimal case (12.9, cut to 12) would find nothing greater and send no
    // acknowledgement.
    events->start();
    server.clearRequests();
    replyData(c.data);
    poll();
    EXPECT_EQ(events->sinceId(), c.expectedSince);
    if (c.ack) EXPECT_TRUE(acked(1));
    // Gives an unwanted or second acknowledgement the chance to go out before the exact count is
    // taken.
    pumpEvents();
    EXPECT_EQ(server.countRequests(kAck), c.ack ? 1 : 0);
  }
}

TEST_F(EventsTest, AReplyWithoutNextIdDispatchesButStoresNothing) {
  replyData({{"events", json::array({{{"id", 5}, {"type", "nodes_updated"}}})}});
  poll();
  // The event itself does not depend on next_id: it still starts a node fetch, although the id
  // stays at 0 and nothing is acknowledged.
  EXPECT_EQ(servers.fetches, 1);
  EXPECT_EQ(events->sinceId(), 0);
  pumpEvents();
  EXPECT_EQ(server.countRequests(kAck), 0);
}

TEST_F(EventsTest, AMalformedEventIsLoggedSkippedAndAcknowledgedWithTheRest) {
  const std::string me = account();
  EventRoutes::pushRaw(server, me, {{"type", "nodes_updated"}, {"ts", "yesterday"}});  // ts must be a number
  const long long good = EventRoutes::pushToAccount(server, me, "log_upload_request", {{"req_id", "r1"}});
  poll();
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "event skipped: malformed event at index 0"));
  // The broken event has a known type, so a count of 0 shows that it was dropped as a whole and
  // not dispatched without its timestamp.
  EXPECT_EQ(servers.fetches, 0);
  EXPECT_TRUE(logged(ServiceLog::Level::info, "log upload requested by the service")) << "the event after it ran";
  // The id moves past the broken event too, so it leaves the provider's queue and cannot come back
  // with every poll.
  EXPECT_EQ(events->sinceId(), good);
  ASSERT_TRUE(acked(1));
  EXPECT_TRUE(EventRoutes::pending(server, me).empty());
}

TEST_F(EventsTest, ANonObjectElementDoesNotHoldTheQueueUp) {
  // The number 42 sits at index 0, where an object is expected. The event behind it must still run
  // and the id must still reach 7.
  replyData({{"events", json::array({42, {{"id", 7}, {"type", "nodes_updated"}}})}, {"next_id", 7}});
  poll();
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "event skipped: malformed event at index 0"));
  EXPECT_EQ(servers.fetches, 1);
  EXPECT_EQ(events->sinceId(), 7);
}

TEST_F(EventsTest, AFailedPollKeepsTheIdAndABatchThatComesAgainIsNotDispatchedTwice) {
  const std::string me = account();
  const long long id = EventRoutes::pushToAccount(server, me, "nodes_updated");
  // The batch arrives and is dispatched, but the acknowledgement is lost.
  sim::Fault lostAck;
  lostAck.httpStatus = 502;
  server.injectFault(kAck, lostAck);
  poll();
  // Waits until the failing acknowledgement has been answered, so that it cannot interfere with
  // the second poll.
  ASSERT_TRUE(acked(1));
  EXPECT_EQ(servers.fetches, 1);
  // A later run starts from an older stored id: the same batch comes again.
  runTask(storage->write(EventService::kSinceIdKey, qint64(0)));
  events->start();
  poll();
  // With the since id back at 0, only a separate record of events already run can stop the repeat,
  // and start() must not clear that record.
  EXPECT_EQ(servers.fetches, 1) << "the event ran twice";
  EXPECT_EQ(events->sinceId(), id);

  sim::Fault down;
  down.httpStatus = 503;
  server.injectFault(kPoll, down);
  events->start();
  poll();
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "event poll failed: "));
  // A failed poll must also clear the running state, or the next poll could be taken for an
  // overlapping one.
  EXPECT_FALSE(events->polling());
}

TEST_F(EventsTest, AnOverlappingPollWithinThirtySecondsIsServedByTheRunningOne) {
  sim::Fault slow;
  // The delay runs on the test clock and is longer than the 30-second window, so the first poll is
  // still open when the third one starts.
  slow.delayMs = 40'000;
  server.injectFault(kPoll, slow);
  TaskProbe<void> first(events->poll());
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kPoll) == 1; }));
  clock.advance(5'000);
  TaskProbe<void> second(events->poll());
  // At 5 s the second call finishes at once without a request of its own.
  EXPECT_TRUE(second.done());
  EXPECT_EQ(server.countRequests(kPoll), 1);
  clock.advance(26'000);  // 31 s after the first
  TaskProbe<void> third(events->poll());
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kPoll) == 2; }));
  // The first reply still had 9 s of its 40 s to go; this step releases it so that both tasks can
  // end inside the test.
  clock.advance(40'000);
  ASSERT_TRUE(waitFor([&] { return first.done() && third.done(); }));
}

TEST_F(EventsTest, SignedOutNoRequestIsSent) {
  session->setLoggedIn(false);
  poll();
  EXPECT_EQ(server.countRequests(kPoll), 0);
}

TEST_F(EventsTest, AKickSignsOutDisconnectsShowsTheDialogAndDropsTheRestOfTheBatch) {
  const std::string me = account();
  NoticeService notices(NoticeRepository(&stack->api()), storage.get());
  ServiceRegistry::instance().putExternal<NoticeService>(&notices);
  vpn.active = true;
  // The kick is placed between two ordinary events: the notice before it must still be handled,
  // the node update after it must not.
  EventRoutes::pushToAccount(server, me, "notice_pushed");
  EventRoutes::pushToDevice(server, deviceId(), me, "device_kicked");
  EventRoutes::pushToAccount(server, me, "nodes_updated");
  runTask(storage->write(EventService::kSinceIdKey, qint64(0)));
  poll();
  // The registry points at a local object, so the entry goes before the ASSERT below, which can
  // leave the test early.
  ServiceRegistry::instance().remove<NoticeService>();
  EXPECT_GE(server.countRequests("/api/v1/app/notice/fetch"), 1);
  EXPECT_TRUE(vpn.calls.contains("disconnectIfActive"));
  EXPECT_FALSE(session->loggedIn());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].title, "T(event.kicked.title)");
  EXPECT_EQ(ui.alerts[0].message, "T(event.kicked.body)");
  EXPECT_EQ(servers.fetches, 0) << "events after the kick belong to the signed-out account";
  EXPECT_EQ(events->sinceId(), 0);
  // The default of -1 tells a stored 0 from a missing key. The batch's own id would show up here
  // as a value above 0.
  EXPECT_EQ(storage->readInt(EventService::kSinceIdKey, -1), 0);
  pumpEvents();
  EXPECT_EQ(server.countRequests(kAck), 0);
}

TEST_F(EventsTest, ABanUsesItsOwnMessages) {
  const std::string me = account();
  EventRoutes::pushToDevice(server, deviceId(), me, "device_banned");
  poll();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].title, "T(event.banned.title)");
  EXPECT_FALSE(session->loggedIn());
}

TEST_F(EventsTest, AKickQueuedForAnEarlierSignInIsNeverDelivered) {
  const std::string old = account();
  EventRoutes::pushToDevice(server, deviceId(), old, "device_kicked");
  // The same device signs in again with a new session token.
  signIn("tok-2");
  const std::string now = account();
  // Guards the test itself: if both sign-ins gave the same account value, the old kick would
  // rightly be delivered and the checks below would mean nothing.
  ASSERT_NE(old, now);
  poll();
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_TRUE(session->loggedIn());
}

TEST_F(EventsTest, ForceSwitchSelectsTheNodeAndReconnectsOnlyAnActiveVpn) {
  // `serverCalls` lists the selection attempts, also those that fail: node 99 is asked for, but
  // since it is not found the VPN is left alone. Ids of 0, text ids and missing ids do not even
  // get that far.
  struct Case {
    const char* name;
    json payload;
    bool vpnActive;
    QStringList serverCalls;
    QStringList vpnCalls;
  } cases[] = {
      {"unknown node changes nothing", {{"server_id", 99}}, true, {"select 99"}, {}},
      {"known node while connected reconnects", {{"server_id", 2}}, true, {"select 2"}, {"disconnect", "connect"}},
      {"known node while disconnected only selects", {{"server_id", 3}}, false, {"select 3"}, {}},
      {"a decimal id is truncated", {{"server_id", 2.7}}, false, {"select 2"}, {}},
      {"zero is ignored", {{"server_id", 0}}, true, {}, {}},
      {"a text id is ignored", {{"server_id", "2"}}, true, {}, {}},
      {"a missing id is ignored", json::object(), true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    servers.calls.clear();
    vpn.calls.clear();
    vpn.active = c.vpnActive;
    // Calls dispatch() directly, past the poll. Every case uses event id 1 and still takes effect,
    // so repeats are not filtered here but on the polling side.
    runTask(events->dispatch({{"id", 1}, {"type", "force_switch_server"}, {"payload", c.payload}}));
    pumpEvents();
    EXPECT_EQ(servers.calls, c.serverCalls);
    EXPECT_EQ(vpn.calls, c.vpnCalls);
  }
}

TEST_F(EventsTest, EveryEventTypeReachesItsReceiver) {
  NoticeService notices(NoticeRepository(&stack->api()), storage.get());
  ActivityService activity(ActivityRepository(&stack->api()), storage.get());
  FakeDebugLogApi debugLog;
  DiagnosticsService diagnostics(storage.get(), &debugLog);
  auto& r = ServiceRegistry::instance();
  r.putExternal<NoticeService>(&notices);
  r.putExternal<ActivityService>(&activity);
  r.putExternal<DiagnosticsService>(&diagnostics);
  const std::string me = account();
  EventRoutes::pushToAccount(server, me, "notice_pushed");
  EventRoutes::pushToAccount(server, me, "config_updated");
  EventRoutes::pushToAccount(server, me, "nodes_updated");
  EventRoutes::pushToAccount(server, me, "activity_reward", {{"ignored", true}});
  EventRoutes::pushToAccount(server, me, "log_upload_request", {{"req_id", "u1"}});
  EventRoutes::pushToAccount(server, me, "log_capture_set", {{"req_id", "c1"}, {"hours", 2}});
  // An unknown type is placed before the last event on purpose: node 1 is selected only if the
  // batch goes on after it.
  EventRoutes::pushToAccount(server, me, "something_new");
  const long long last = EventRoutes::pushToAccount(server, me, "force_switch_server", {{"server_id", 1}});
  poll();
  ASSERT_TRUE(waitFor([&] { return notices.loaded() && activity.loaded(); }));
  // Waiting for the upload path alone is not enough: the service and its fake API are locals, so
  // the upload must also have finished before they go out of scope.
  ASSERT_TRUE(waitFor([&] { return debugLog.paths.contains(DiagnosticsService::kUploadPath) && !diagnostics.busy(); }));
  r.remove<NoticeService>();
  r.remove<ActivityService>();
  r.remove<DiagnosticsService>();
  ASSERT_TRUE(waitFor([&] { return siteLoads() == 1 && bundleLoads() == 1 && userLoads() == 1; }));
  EXPECT_EQ(servers.fetches, 1);
  // The capture request leaves its own req_id, c1, in storage; the upload request's u1 must not
  // end up there.
  EXPECT_EQ(storage->readString(QStringLiteral("log_capture.last_req_id")), "c1");
  EXPECT_EQ(servers.selected, 1);
  EXPECT_TRUE(logged(ServiceLog::Level::info, "log upload requested by the service"));
  EXPECT_TRUE(logged(ServiceLog::Level::info, "log capture set by the service"));
  // The kick and ban are covered above; the unknown type was skipped and the batch went on.
  EXPECT_EQ(events->sinceId(), last);
}

}  // namespace
}  // namespace vosk::test

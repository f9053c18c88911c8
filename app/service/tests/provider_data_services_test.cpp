// The notice, ticket, activity and check-in services against the local provider: loading,
// sharing a load in flight, dropping replies after a sign-out, keeping the last good values and
// the one retry after 3 s.
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/notice_service.h"
#include "app/service/tests/data_fixture.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/data/ticket_service.h"

namespace vosk::test {
namespace {

using nlohmann::json;

const QString kNotices = QString::fromLatin1(NoticeRepository::kFetchPath);
const QString kTickets = QString::fromLatin1(TicketRepository::kFetchPath);
const QString kActivities = QString::fromLatin1(ActivityRepository::kActivitiesPath);
const QString kGrants = QString::fromLatin1(ActivityRepository::kGrantsPath);
const QString kCheckin = QString::fromLatin1(CheckinRepository::kStatusPath);

// Holds a reply back by this many milliseconds of the fake clock, so the test decides when it
// arrives by advancing the clock.
sim::Fault delayed(int ms) {
  sim::Fault f;
  f.delayMs = ms;
  return f;
}
// With the default of one failure, a retry meets a normal reply. Passing 2 for `times` makes the
// retry fail as well.
sim::Fault failing(int status = 503, int times = 1) {
  sim::Fault f;
  f.httpStatus = status;
  f.times = times;
  return f;
}

// Builds the four services over one stack and enters each in the account-reset slot through which
// a sign-out reaches it. The check-in service is the only one given no storage.
class DataServicesTest : public DataFixture {
 protected:
  std::unique_ptr<NoticeService> notices;
  std::unique_ptr<TicketService> tickets;
  std::unique_ptr<ActivityService> activity;
  std::unique_ptr<CheckinService> checkin;
  int rewardNotices = 0;

  void SetUp() override {
    DataFixture::SetUp();
    notices = std::make_unique<NoticeService>(NoticeRepository(&stack->api()), storage.get());
    tickets = std::make_unique<TicketService>(TicketRepository(&stack->api()), storage.get());
    activity = std::make_unique<ActivityService>(ActivityRepository(&stack->api()), storage.get());
    // Counts how often the activity service asks for a reward notice: none after a failed load,
    // one after the first good load with grants.
    activity->setRewardNotice([this](ActivityService&) { ++rewardNotices; });
    checkin = std::make_unique<CheckinService>(CheckinRepository(&stack->api()));
    auto& r = ServiceRegistry::instance();
    // The registry receives plain pointers and the fixture stays the owner, so TearDown must take
    // the entries out before it destroys the services.
    r.putExternal<AccountResetAt<AccountResetSlot::noticeService>>(notices.get());
    r.putExternal<AccountResetAt<AccountResetSlot::ticketService>>(tickets.get());
    r.putExternal<AccountResetAt<AccountResetSlot::activityService>>(activity.get());
    r.putExternal<AccountResetAt<AccountResetSlot::checkinService>>(checkin.get());
    post(QString::fromLatin1(kEcho));  // the device is registered before the timed tests
  }
  void TearDown() override {
    // The order matters: running work is settled first, then the slots are emptied, then queued
    // events are delivered while the services still exist. The base TearDown comes last because
    // the services were built on its stack and storage.
    quiesce();
    auto& r = ServiceRegistry::instance();
    r.remove<AccountResetAt<AccountResetSlot::noticeService>>();
    r.remove<AccountResetAt<AccountResetSlot::ticketService>>();
    r.remove<AccountResetAt<AccountResetSlot::activityService>>();
    r.remove<AccountResetAt<AccountResetSlot::checkinService>>();
    pumpEvents();
    notices.reset();
    tickets.reset();
    activity.reset();
    checkin.reset();
    DataFixture::TearDown();
  }
  // Runs a task that waits on the fake clock between its requests (a retry's pause) until it ends.
  template <typename T>
  void drive(TaskProbe<T>& probe) {
    // A failed assertion here leaves only this helper, and the calling test goes on to its own
    // checks.
    ASSERT_TRUE(driveBetweenRequests(clock, [&] { return probe.done(); }, 1'000, 50));
  }
};

TEST_F(DataServicesTest, NoticesLoadWithTheirFixedBodyAndShareARefreshInFlight) {
  server.injectFault(kNotices, delayed(5'000));
  // A TaskProbe lets the load run without waiting for its end, so the test can move the clock and
  // start a second refresh meanwhile.
  TaskProbe<void> first(notices->refresh());
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kNotices) == 1; }));
  EXPECT_TRUE(notices->loading());
  clock.advance(4'000);
  TaskProbe<void> second(notices->refresh());  // within 30 s: the same load
  // 4 s and 1 s make up the 5 s delay, so the single reply arrives now and must complete both
  // callers.
  clock.advance(1'000);
  ASSERT_TRUE(waitFor([&] { return first.done() && second.done(); }));
  EXPECT_EQ(server.countRequests(kNotices), 1);
  EXPECT_EQ(server.requestsTo(kNotices).first().json(), json({{"current", 1}, {"page_size", 50}}));
  ASSERT_EQ(notices->notices().size(), 6u);
  EXPECT_TRUE(notices->notices()[0].content.contains("<h3>"));
  EXPECT_TRUE(notices->loaded());
  EXPECT_FALSE(notices->loading());
  runTask(notices->refresh());  // the last load ended: a new one starts
  EXPECT_EQ(server.countRequests(kNotices), 2);
}

TEST_F(DataServicesTest, ARefreshRunningForThirtySecondsNoLongerBlocksANewOne) {
  // A slow failure, then a slow retry: the first load runs from 0 s to 41 s.
  sim::Fault slowFailure = failing();
  slowFailure.delayMs = 19'000;
  // Faults on one path are used in the order they were injected: the first request fails after 19
  // s, its retry succeeds after another 19 s, and the third request finds no fault left.
  server.injectFault(kNotices, slowFailure);
  server.injectFault(kNotices, delayed(19'000));
  TaskProbe<void> first(notices->refresh());
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kNotices) == 1; }));
  clock.advance(19'000);
  // The failure must have been handled before the clock moves on, because the 3 s pause starts
  // only then. Advancing earlier would spend the time before the pause had begun.
  ASSERT_TRUE(waitFor([&] { return logged(ServiceLog::Level::warn, "notice refresh fail: "); }));
  clock.advance(3'000);
  // The retry goes out at 19 + 3 = 22 s and belongs to the same load.
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kNotices) == 2; }));
  clock.advance(7'000);
  TaskProbe<void> shared(notices->refresh());  // 29 s: still shared
  clock.advance(1'000);
  // The age is counted from the start of the load, not from its retry: the retry is only 8 s old
  // here, yet the load is 30 s old and is no longer shared.
  TaskProbe<void> fresh(notices->refresh());  // 30 s: a new load
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kNotices) == 3; }));
  // The retry's reply is due at 22 + 19 = 41 s, and this moves the clock from 30 s to 45 s. The
  // total stays at three requests because the refresh at 29 s sent none of its own.
  clock.advance(15'000);
  ASSERT_TRUE(waitFor([&] { return first.done() && shared.done() && fresh.done(); }));
  EXPECT_EQ(server.countRequests(kNotices), 3);
}

TEST_F(DataServicesTest, AFailedFirstLoadIsRetriedOnceAfterThreeSecondsWithoutASecondLogLine) {
  // Two failures cover the first request and its only retry, so the load ends without data.
  server.injectFault(kNotices, failing(503, 2));
  TaskProbe<void> load(notices->refresh());
  drive(load);
  EXPECT_EQ(server.countRequests(kNotices), 2);
  int lines = 0;
  for (const auto& l : logs) lines += l.message.startsWith("notice refresh fail: ");
  // Both requests failed, but only the first failure is logged.
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(notices->loaded());
  EXPECT_FALSE(notices->loading());

  // Retried and recovered.
  server.injectFault(kNotices, failing());
  // Nothing has been loaded so far, so a new refresh is again allowed its one retry: 2 requests
  // before and 2 now make 4.
  TaskProbe<void> again(notices->refresh());
  drive(again);
  EXPECT_EQ(server.countRequests(kNotices), 4);
  EXPECT_TRUE(notices->loaded());

  // Once loaded, a failure keeps the last good list and is not retried.
  server.injectFault(kNotices, failing());
  // No clock has to be driven, since a service that has loaded once does not pause for a retry.
  // One request brings the count from 4 to 5.
  runTask(notices->refresh());
  EXPECT_EQ(server.countRequests(kNotices), 5);
  EXPECT_EQ(notices->notices().size(), 6u);
}

TEST_F(DataServicesTest, ASignOutDuringALoadDropsItsReply) {
  notices->setReadMap({{1, 100}});
  server.injectFault(kNotices, delayed(5'000));
  server.injectFault(kTickets, delayed(5'000));
  server.injectFault(kCheckin, delayed(5'000));
  TaskProbe<void> n(notices->refresh());
  TaskProbe<void> t(tickets->refresh());
  TaskProbe<void> c(checkin->refresh());
  // All three requests must have reached the server before the sign-out, or there would be no
  // reply in flight to drop.
  ASSERT_TRUE(waitFor([&] {
    return server.countRequests(kNotices) == 1 && server.countRequests(kTickets) == 1 && server.countRequests(kCheckin) == 1;
  }));
  // The reset clears the services while their loads still wait. The replies arrive 5 s later and
  // must not put the old account's data back.
  session->resetSessionState();
  clock.advance(5'000);
  ASSERT_TRUE(waitFor([&] { return n.done() && t.done() && c.done(); }));
  EXPECT_TRUE(notices->notices().empty());
  EXPECT_FALSE(notices->loaded());
  EXPECT_EQ(notices->readMap().size(), 1) << "the read marks survive a sign-out";
  EXPECT_TRUE(tickets->tickets().empty());
  EXPECT_EQ(tickets->total(), 0);
  EXPECT_FALSE(checkin->loaded());
  // The provider's status has `enable` set, so false here means that the late reply was not
  // applied.
  EXPECT_FALSE(checkin->status().enable);
  // The next refresh after the sign-out does not join the dropped load.
  runTask(notices->refresh());
  EXPECT_EQ(server.countRequests(kNotices), 2);
}

TEST_F(DataServicesTest, TicketsReplaceAppendAndFollowTotal) {
  runTask(tickets->refresh());
  EXPECT_EQ(tickets->tickets().size(), 10u);
  EXPECT_EQ(tickets->total(), 23);
  EXPECT_TRUE(tickets->hasMore());
  // With 23 tickets in pages of 10, the list grows from 10 to 20 to 23. Page 3 is then the last
  // one, and hasMore() turns false because the list has reached the total.
  runTask(tickets->loadNextPage());
  runTask(tickets->loadNextPage());
  EXPECT_EQ(tickets->tickets().size(), 23u);
  EXPECT_EQ(tickets->page(), 3);
  EXPECT_FALSE(tickets->hasMore());
  runTask(tickets->loadNextPage());  // nothing more to load
  // One refresh and two further pages make three requests, so the last loadNextPage() returned
  // without sending one.
  EXPECT_EQ(server.countRequests(kTickets), 3);
  EXPECT_EQ(server.requestsTo(kTickets).last().json(), json({{"current", 3}, {"page_size", 10}}));

  // A refresh replaces the list with page 1 again.
  clock.advance(31'000);
  runTask(tickets->refresh());
  EXPECT_EQ(tickets->tickets().size(), 10u);
  EXPECT_EQ(tickets->page(), 1);

  // Three tickets without `total`: the total is the page's count and the list ends.
  server.store("tickets")["tickets"] = json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}});
  sim::Fault noTotal;
  // Removes the key itself from the reply, so the service has to count the three tickets it
  // received.
  noTotal.rewrite = [](json& body) { body.erase("total"); };
  server.injectFault(kTickets, noTotal);
  clock.advance(31'000);
  runTask(tickets->refresh());
  EXPECT_EQ(tickets->total(), 3);
  EXPECT_FALSE(tickets->hasMore());
}

TEST_F(DataServicesTest, AFailedTicketLoadWithAnEmptyListIsRetriedEveryTime) {
  server.store("tickets")["tickets"] = json::array();
  // This load succeeds with no tickets, which sets up the difference from the notices: there one
  // success ends the retries, while here the empty list decides.
  runTask(tickets->refresh());
  server.injectFault(kTickets, failing());
  clock.advance(31'000);
  TaskProbe<void> load(tickets->refresh());
  drive(load);
  // One good load, one failure and its retry make three.
  EXPECT_EQ(server.countRequests(kTickets), 3) << "an empty list is retried after 3 s";
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "ticket list fail: "));
}

TEST_F(DataServicesTest, TicketSignOutClearsTheSeenMapAndItsKey) {
  // The seen map is written to storage and set in memory separately, so that the sign-out has
  // something to clear in both places.
  runTask(storage->write(QStringLiteral("tickets_seen"), json{{"1", 5}}));
  tickets->setSeenMap({{1, 5}});
  // Read after setSeenMap(), so the rise by one can come only from the sign-out.
  const int version = tickets->seenVersion();
  session->resetSessionState();
  EXPECT_TRUE(tickets->seenMap().isEmpty());
  EXPECT_EQ(tickets->seenVersion(), version + 1);
  // The map in memory is cleared at once, but the stored key is removed through the event loop, so
  // events must run before storage is checked.
  pumpEvents();
  EXPECT_FALSE(storage->readMap(QStringLiteral("tickets_seen")));
}

TEST_F(DataServicesTest, ActivityLoadsBothListsTogetherOrNeither) {
  // Only the grants request fails. The activities request is answered normally, and its result
  // must still not be shown alone.
  server.injectFault(kGrants, failing());
  runTask(activity->refresh());
  EXPECT_TRUE(activity->activities().empty()) << "the load is all or nothing";
  EXPECT_TRUE(activity->grants().empty());
  // The error is set while there is nothing to show, and the next good load clears it. Once lists
  // are present, a failure leaves it empty.
  EXPECT_TRUE(activity->error().has_value());
  EXPECT_FALSE(activity->error()->isEmpty());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "activity refresh fail: "));
  EXPECT_EQ(server.countRequests(kGrants), 1) << "no retry for activities";
  EXPECT_EQ(rewardNotices, 0);

  clock.advance(31'000);
  runTask(activity->refresh());
  EXPECT_EQ(activity->activities().size(), 2u);
  EXPECT_EQ(activity->grants().size(), 10u);
  EXPECT_FALSE(activity->error().has_value());
  EXPECT_EQ(rewardNotices, 1);
  EXPECT_EQ(server.requestsTo(kActivities).last().json(), json({{"channel", "direct"}}));
  EXPECT_EQ(server.requestsTo(kGrants).last().json(), json({{"current", 1}, {"page_size", 10}}));

  // A later failure keeps both lists and sets no error.
  server.injectFault(kActivities, failing());
  clock.advance(31'000);
  runTask(activity->refresh());
  EXPECT_EQ(activity->activities().size(), 2u);
  EXPECT_FALSE(activity->error().has_value());
}

TEST_F(DataServicesTest, TwoActivityRefreshesWhileOneRunsMakeOnePairOfRequests) {
  server.injectFault(kActivities, delayed(8'000));
  TaskProbe<void> first(activity->refresh());
  ASSERT_TRUE(waitFor([&] { return server.countRequests(kActivities) == 1; }));
  // At 5 s the activities reply is still 3 s away, so the second refresh joins. The grants count
  // of one shows that the whole pair is shared, not just the delayed request.
  clock.advance(5'000);
  TaskProbe<void> second(activity->refresh());
  clock.advance(3'000);
  ASSERT_TRUE(waitFor([&] { return first.done() && second.done(); }));
  EXPECT_EQ(server.countRequests(kActivities), 1);
  EXPECT_EQ(server.countRequests(kGrants), 1);
}

TEST_F(DataServicesTest, CheckinRetriesOnlyBeforeItsFirstStatus) {
  server.injectFault(kCheckin, failing());
  TaskProbe<void> load(checkin->refresh());
  // No status has been received yet, so the failure is followed by a retry after the pause: two
  // requests in all.
  drive(load);
  EXPECT_EQ(server.countRequests(kCheckin), 2);
  EXPECT_TRUE(checkin->loaded());
  EXPECT_TRUE(checkin->status().enable);
  EXPECT_EQ(checkin->status().trafficMaxMb, 500);

  server.injectFault(kCheckin, failing());
  clock.advance(31'000);
  runTask(checkin->refresh());
  // A status is now held, so this failure adds one request and no retry, and the status stays.
  EXPECT_EQ(server.countRequests(kCheckin), 3);
  EXPECT_TRUE(checkin->status().enable);

  // A reply without an object `data` is the empty status, not a failure.
  server.injectFault(kCheckin, sim::Fault::malformedData("closed"));
  clock.advance(31'000);
  runTask(checkin->refresh());
  // This is the opposite of the failure above: the empty status replaces the one held, so `enable`
  // turns false while loaded() stays true.
  EXPECT_FALSE(checkin->status().enable);
  EXPECT_TRUE(checkin->loaded());
}

TEST_F(DataServicesTest, AMalformedElementFailsTheWholeLoadAndKeepsTheLastGoodList) {
  runTask(notices->refresh());
  ASSERT_EQ(notices->notices().size(), 6u);
  // Puts an array where the title's text belongs. The load must fail as a whole instead of keeping
  // those notices that could still be read.
  server.injectFault(kNotices, sim::Fault::wrongType("title", json::array({1, 2})));
  clock.advance(31'000);
  runTask(notices->refresh());
  EXPECT_EQ(notices->notices().size(), 6u);
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "notice refresh fail: "));
}

}  // namespace
}  // namespace vosk::test

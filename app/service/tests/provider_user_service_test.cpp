// UserService against the local provider: loading, the shared load, sign-out, failures and the
// one retry, and the newest load winning.
#include "app/service/data/account_ports.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/foundation/local_notifier.h"
#include "app/foundation/local_storage.h"
#include "service_fixture.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Drives UserService, which loads the account, the subscription and the statistics with three
// requests and takes over each reply on its own. The result of refresh is false when the load was
// cut off by a sign-out or a request failed in its last attempt. To put loads in a chosen order, a
// test delays a reply with a fault, waits until the server has counted the requests and then
// advances the fake clock. The counts run from the start of a test, so expected numbers include
// earlier loads.
constexpr const char* kInfo = "/api/v1/app/user/info";
constexpr const char* kSubscribe = "/api/v1/app/user/subscribe";
constexpr const char* kStat = "/api/v1/app/user/stat";

// Keeps the values in the order they were set, so a test can check the last one as well as how
// many there were.
struct FakePartnerFlag : PartnerDirectRoutingPort {
  std::vector<bool> values;
  void setPartnerForceDirect(bool value) override { values.push_back(value); }
};

// Counts how often the pending invite was dropped. Binding one does nothing here.
struct FakeInvite : PendingInvitePort {
  int cleared = 0;
  void clearPendingInvite() override { ++cleared; }
  QCoro::Task<void> bindPendingInvite() override { co_return; }
};

class UserServiceTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    api = std::make_unique<UserApi>(&stack->api());
    repository = std::make_unique<UserRepository>(api.get());
    service = std::make_unique<UserService>(repository.get());
    // The sign-out sweep finds the service through the registry, so without this a session reset
    // would not reach it.
    service->registerIn(ServiceRegistry::instance());
    ServiceRegistry::instance().putExternal<PartnerDirectRoutingPort>(&partner);
    ServiceRegistry::instance().putExternal<PendingInvitePort>(&invite);
  }
  // The ports and the service leave the registry before the base fixture is taken down, since they
  // are members of this test and go with it.
  void TearDown() override {
    ServiceRegistry::instance().remove<PartnerDirectRoutingPort>();
    ServiceRegistry::instance().remove<PendingInvitePort>();
    service->unregisterFrom(ServiceRegistry::instance());
    ServiceFixture::TearDown();
  }

  // The delay runs on the fake clock, so the reply is held until the test advances it.
  sim::Fault delayed(int ms) {
    sim::Fault f;
    f.delayMs = ms;
    return f;
  }
  // A reference into the server's own data. A change shows in later replies, and also in a delayed
  // one that has not been sent yet.
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
  // Waits for at least n requests since the start of the test, not n new ones.
  bool waitForRequests(const char* path, int n) {
    return detail::spinUntil([&] { return count(path) >= n; }, 5000);
  }
  bool settle(const std::function<bool()>& done) { return detail::spinUntil(done, 5000); }

  // The order matters: each object is given a pointer to the one above it, and members are
  // destroyed in reverse, so the service goes first.
  std::unique_ptr<UserApi> api;
  std::unique_ptr<UserRepository> repository;
  std::unique_ptr<UserService> service;
  FakePartnerFlag partner;
  FakeInvite invite;
};

}  // namespace

TEST_F(UserServiceTest, LoadsAccountSubscriptionAndStatistics) {
  QList<bool> loadingSeen;
  // The flag is read inside the signal, so this also checks that it has its new value by the time
  // the signal is sent.
  QObject::connect(service.get(), &UserService::loadingChanged, [&] { loadingSeen.append(service->loading()); });
  EXPECT_TRUE(runTask(service->refresh()));
  ASSERT_TRUE(service->user());
  ASSERT_TRUE(service->subscription());
  EXPECT_EQ(service->user()->email, "demo@vosk.test");
  EXPECT_EQ(service->user()->balance, 1250);
  EXPECT_EQ(service->subscription()->planId, 2);
  ASSERT_TRUE(service->subscription()->plan);
  EXPECT_EQ(service->subscription()->plan->name, "Standard");
  EXPECT_GT(service->subscription()->remainingBytes(), 0);
  EXPECT_EQ(service->stats(), (QList<qint64>{1, 2, 7}));
  EXPECT_FALSE(service->loading());
  EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
  // The account's partner setting is passed on once per load, also when it is false.
  EXPECT_EQ(partner.values, std::vector<bool>{false});
  // The requests carry the session's authorization.
  EXPECT_EQ(server.requestsTo(kInfo)[0].header("Authorization"), "tok-1");
}

TEST_F(UserServiceTest, CallersWithinThirtySecondsShareOneLoad) {
  // Holds the first load open for 15 s, so the second caller at 10 s still finds it running.
  server.injectFault(kInfo, delayed(15'000));
  TaskProbe<bool> first(service->refresh());
  // The three requests of a load go out together; all must have arrived before the counts below
  // can tell a shared load from a second one.
  ASSERT_TRUE(waitForRequests(kInfo, 1));
  ASSERT_TRUE(waitForRequests(kSubscribe, 1));
  clock.advance(10'000);
  TaskProbe<bool> joined(service->refresh());
  pumpEvents();
  EXPECT_EQ(count(kInfo), 1);
  EXPECT_EQ(count(kSubscribe), 1);
  // At 15 s the one reply arrives, and both callers get its result.
  clock.advance(5'000);
  ASSERT_TRUE(settle([&] { return first.done() && joined.done(); }));
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(joined.get());
  EXPECT_EQ(count(kInfo), 1);

  // A finished load is not shared; neither is one that started 30 s ago or more.
  EXPECT_TRUE(runTask(service->refresh()));
  EXPECT_EQ(count(kInfo), 2);
  server.injectFault(kInfo, delayed(40'000));
  TaskProbe<bool> slow(service->refresh());
  ASSERT_TRUE(waitForRequests(kInfo, 3));
  // Exactly 30 s is already too old to share. The slow load has 10 s to go, yet a fourth account
  // request is sent.
  clock.advance(30'000);
  TaskProbe<bool> fresh(service->refresh());
  ASSERT_TRUE(waitForRequests(kInfo, 4));
  ASSERT_TRUE(settle([&] { return fresh.done(); }));
  EXPECT_TRUE(fresh.get());
}

// Without the flag the second call, one second later, would have joined the first load. The fault
// is used up by the first load's request, so the forced load succeeds while the older one is still
// waiting to fail.
TEST_F(UserServiceTest, ForcedCallStartsItsOwnLoadAndTheFirstCallerKeepsItsResult) {
  sim::Fault failing;
  failing.delayMs = 5'000;
  failing.httpStatus = 503;
  server.injectFault(kStat, failing);
  TaskProbe<bool> first(service->refresh());
  ASSERT_TRUE(waitForRequests(kStat, 1));
  clock.advance(1'000);
  TaskProbe<bool> forced(service->refresh(true));
  ASSERT_TRUE(waitForRequests(kStat, 2));
  ASSERT_TRUE(settle([&] { return forced.done(); }));
  EXPECT_TRUE(forced.get());
  // Together with the second above this makes the 5 s after which the first load's statistics
  // request fails.
  clock.advance(4'000);
  ASSERT_TRUE(settle([&] { return first.done(); }));
  // The first caller gets the result of its own load, although good values are in place by now.
  // There is no second attempt, because the account and the subscription were loaded.
  EXPECT_FALSE(first.get());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "getStat fail: "));
  EXPECT_EQ(service->stats(), (QList<qint64>{1, 2, 7}));
}

TEST_F(UserServiceTest, SignOutDuringALoadDropsItsResults) {
  server.injectFault(kInfo, delayed(5'000));
  TaskProbe<bool> load(service->refresh());
  ASSERT_TRUE(waitForRequests(kInfo, 1));
  // The other two requests must be under way as well, so that the sign-out falls in the middle of
  // a complete load.
  ASSERT_TRUE(settle([&] { return count(kSubscribe) == 1 && count(kStat) == 1; }));
  pumpEvents();
  EXPECT_TRUE(service->loading());
  session->resetSessionState();  // the sign-out sweep reaches the service through its slot
  // The loading flag falls at the sign-out itself, without waiting for the delayed reply.
  EXPECT_FALSE(service->loading());
  EXPECT_EQ(service->generation(), 1u);
  EXPECT_EQ(partner.values.back(), false);
  EXPECT_EQ(invite.cleared, 1);
  clock.advance(5'000);
  ASSERT_TRUE(settle([&] { return load.done(); }));
  // The replies were all good, but they belong to the account that was signed out, so the load
  // counts as failed.
  EXPECT_FALSE(load.get());
  EXPECT_FALSE(service->user());
  EXPECT_FALSE(service->subscription());
  EXPECT_EQ(service->stats(), (QList<qint64>{0, 0, 0}));
  EXPECT_FALSE(service->loading());
  // The next refresh starts a load at once (the share window was reset).
  EXPECT_TRUE(runTask(service->refresh()));
  // One request from the dropped load and one from the new one. The dropped load did not use its
  // second attempt, although it left nothing loaded.
  EXPECT_EQ(count(kInfo), 2);
}

TEST_F(UserServiceTest, FailedRequestsKeepTheLastGoodValues) {
  ASSERT_TRUE(runTask(service->refresh()));
  const auto user = service->user();
  const auto subscription = service->subscription();
  sim::Fault down;
  down.httpStatus = 503;
  server.injectFault(kSubscribe, down);
  sim::Fault wrongType;
  // A number in place of the address makes the account unreadable even though the request itself
  // succeeded, so a parse failure is treated like a failed request.
  wrongType.dataPatch = {{"email", 5}};
  server.injectFault(kInfo, wrongType);
  // Two entries where three are needed. This does not count as a failure, which is why no getStat
  // line is logged below.
  demoUser()["stats"] = {4, 5};  // too short to replace the list
  logs.clear();
  EXPECT_FALSE(runTask(service->refresh(true)));
  EXPECT_EQ(service->user(), user);  // the very same records: nothing replaced them
  EXPECT_EQ(service->subscription(), subscription);
  EXPECT_EQ(service->stats(), (QList<qint64>{1, 2, 7}));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "info fail: "));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "getSubscribe fail: "));
  EXPECT_FALSE(logged(ServiceLog::Level::warn, "getStat fail: "));
  // Nothing is tried again when something was loaded before.
  EXPECT_EQ(count(kInfo), 2);

  // A list too short to use leaves the statistics but the load still succeeds.
  EXPECT_TRUE(runTask(service->refresh(true)));
  EXPECT_EQ(service->stats(), (QList<qint64>{1, 2, 7}));
  // The pointers are compared and not the contents, so a new record with the same values still
  // shows that the account was replaced.
  EXPECT_NE(service->user(), user);
}

// The second attempt depends on having neither an account nor a subscription. Statistics alone do
// not count, and they are present here.
TEST_F(UserServiceTest, NothingLoadedYetTriesOnceMoreAfterThreeSeconds) {
  sim::Fault broken;
  broken.kind = sim::Fault::Kind::malformedData;
  server.injectFault(kInfo, broken);
  sim::Fault down;
  down.httpStatus = 502;
  server.injectFault(kSubscribe, down);
  TaskProbe<bool> load(service->refresh());
  ASSERT_TRUE(settle([&] { return count(kStat) == 1 && count(kSubscribe) == 1 && count(kInfo) == 1; }));
  // The first attempt's results are in (the statistics), and the service waits.
  ASSERT_TRUE(settle([&] { return service->stats() == QList<qint64>{1, 2, 7}; }));
  EXPECT_FALSE(load.done());
  clock.advance(2'999);
  // One millisecond before the pause ends there is still only the first request.
  EXPECT_EQ(count(kInfo), 1);
  logs.clear();
  clock.advance(1);
  ASSERT_TRUE(settle([&] { return load.done(); }));
  EXPECT_TRUE(load.get());
  EXPECT_EQ(count(kInfo), 2);
  EXPECT_TRUE(service->user());

  // A second attempt that fails again gives false, without a third.
  service->resetForLogout();
  sim::Fault twice;
  twice.httpStatus = 500;
  // Covers both attempts of the next load.
  twice.times = 2;
  server.injectFault(kInfo, twice);
  server.injectFault(kSubscribe, twice);
  logs.clear();
  TaskProbe<bool> again(service->refresh());
  // Both failures and the statistics must be in before the clock moves, because the pause begins
  // only after the first attempt is complete.
  ASSERT_TRUE(settle([&] {
    return logged(ServiceLog::Level::warn, "info fail: ") && logged(ServiceLog::Level::warn, "getSubscribe fail: ") &&
           service->stats() == QList<qint64>{1, 2, 7};
  }));
  pumpEvents();
  clock.advance(3'000);
  ASSERT_TRUE(settle([&] { return again.done(); }));
  EXPECT_FALSE(again.get());
  // Two requests from the first load and two from this one. A third attempt would make five.
  EXPECT_EQ(count(kInfo), 4);
  // Only the first attempt's failure is logged.
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const LogLine& l) { return l.message.startsWith("info fail: "); }), 1);
  EXPECT_FALSE(service->user());
  EXPECT_FALSE(service->subscription());

  // A subscription that did load is something: no second attempt.
  service->resetForLogout();
  sim::Fault once;
  once.httpStatus = 500;
  server.injectFault(kInfo, once);
  EXPECT_FALSE(runTask(service->refresh()));
  // Only one more request, and the call ended without the clock being advanced, so there was no
  // pause either.
  EXPECT_EQ(count(kInfo), 5);
  EXPECT_TRUE(service->subscription());
}

// What counts is the order in which loads start, not the order in which they end. The older caller
// is still told true, since its requests succeeded, but its account is not taken over.
TEST_F(UserServiceTest, AnOlderLoadThatEndsLaterDoesNotOverwriteANewerOne) {
  server.injectFault(kInfo, delayed(10'000));
  TaskProbe<bool> older(service->refresh());
  ASSERT_TRUE(waitForRequests(kInfo, 1));
  demoUser()["email"] = "newer@vosk.test";
  EXPECT_TRUE(runTask(service->refresh(true)));
  const auto newer = service->user();
  EXPECT_EQ(newer->email, "newer@vosk.test");
  demoUser()["email"] = "older@vosk.test";  // what the delayed reply will carry
  clock.advance(10'000);
  ASSERT_TRUE(settle([&] { return older.done(); }));
  EXPECT_TRUE(older.get());
  EXPECT_EQ(service->user(), newer);

  // The narrower reloads take part too: a reload started later wins over an older full load.
  server.injectFault(kSubscribe, delayed(10'000));
  TaskProbe<bool> full(service->refresh(true));
  // The third subscription request: one each from the two loads above and one from this load.
  ASSERT_TRUE(waitForRequests(kSubscribe, 3));
  demoUser()["plan_id"] = 7;
  runTask(service->refreshSubscription());
  EXPECT_EQ(service->subscription()->planId, 7);
  // The full load's delayed reply will carry plan 2. The plan stays 7, because the narrow reload
  // started later.
  demoUser()["plan_id"] = 2;
  clock.advance(10'000);
  ASSERT_TRUE(settle([&] { return full.done(); }));
  EXPECT_EQ(service->subscription()->planId, 7);
}

TEST_F(UserServiceTest, NarrowReloadsLogTheErrorAndKeepTheValue) {
  ASSERT_TRUE(runTask(service->refresh()));
  const auto user = service->user();
  sim::Fault down;
  down.httpStatus = 504;
  server.injectFault(kInfo, down);
  logs.clear();
  // A narrow reload does not pass the failure on as an exception; the warning in the log is what
  // shows it.
  runTask(service->refreshInfo());
  EXPECT_EQ(service->user(), user);
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().level, ServiceLog::Level::warn);
  EXPECT_TRUE(logs.back().message.contains("504")) << logs.back().message.toStdString();
  runTask(service->refreshInfo());
  // The fault is spent, and a new record replaces the old one.
  EXPECT_NE(service->user(), user);

  // A sign-out while a narrow reload waits drops its result.
  server.injectFault(kSubscribe, delayed(5'000));
  TaskProbe<void> reload(service->refreshSubscription());
  // One request from the refresh at the start and one from this reload.
  ASSERT_TRUE(waitForRequests(kSubscribe, 2));
  service->resetForLogout();
  clock.advance(5'000);
  ASSERT_TRUE(settle([&] { return reload.done(); }));
  EXPECT_FALSE(service->subscription());
}

TEST_F(UserServiceTest, AccountReactionsKeepThePartnerFlagAndRemindOfExpiryOnce) {
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  ServiceRegistry::instance().putExternal<LocalStorage>(storage.get());
  // Written only so that the sign-out at the end has something to remove.
  runTask(storage->write("invite.ip_match_code", "X1"));
  // Two days from now, in seconds as the service gives it, which is the "2 day(s) left" of the log
  // line below.
  const qint64 expiry = clock.nowMs() / 1000 + 2 * 86'400;
  demoUser()["expired_at"] = expiry;
  // Without the notification service there is nobody to remind through.
  ASSERT_TRUE(runTask(service->refresh()));
  pumpEvents();
  // Nothing is noted while nobody can be reminded, so the reminder is still due once a notifier is
  // there.
  EXPECT_EQ(storage->readInt("notify.expiry_notified_for"), 0);
  LocalNotifier notifier;
  ServiceRegistry::instance().putExternal<LocalNotifier>(&notifier);
  ASSERT_TRUE(runTask(service->refresh(true)));
  pumpEvents();
  // The expiry time itself is stored as the mark, so the next load with the same time stays
  // silent.
  EXPECT_EQ(storage->readInt("notify.expiry_notified_for"), expiry);
  EXPECT_TRUE(storage->contains("partner.force_direct"));
  // The default given is true, so reading false shows that the value was really stored.
  EXPECT_FALSE(storage->readBool("partner.force_direct", true));
  EXPECT_TRUE(logged(ServiceLog::Level::info, "expiry reminder: 2 day(s) left"));
  logs.clear();
  ASSERT_TRUE(runTask(service->refresh(true)));
  EXPECT_FALSE(logged(ServiceLog::Level::info, "expiry reminder"));  // once per expiry time

  service->resetForLogout();
  // The entries may be removed a little after the reset returns, so pending events run first.
  pumpEvents();
  EXPECT_FALSE(storage->contains("partner.force_direct"));
  EXPECT_FALSE(storage->contains("invite.ip_match_code"));
  // The storage and the notifier are locals of this test, so their entries must go before they do.
  ServiceRegistry::instance().remove<LocalStorage>();
  ServiceRegistry::instance().remove<LocalNotifier>();
}

TEST_F(UserServiceTest, NewPeriodRestoresTheTrafficOnlyWhenTheServiceAllowsIt) {
  // Refused while the account does not allow it: the request fails and nothing changes.
  EXPECT_THROW(runTask(api->newPeriod()), std::exception);
  runTask(service->refreshSubscription());
  ASSERT_TRUE(service->subscription());
  EXPECT_EQ(service->subscription()->allowNewPeriod, 0);
  // Traffic has been used, so the zero after the new period is a real change.
  EXPECT_GT(service->subscription()->u + service->subscription()->d, 0);

  demoUser()["allow_new_period"] = 1;
  // With 90 days left, the new period costs 30 of them: the expiry moves back to 60 days from now
  // and the used traffic returns to zero.
  const qint64 expiry = server.nowSec() + 90 * 86400;
  demoUser()["expired_at"] = expiry;
  runTask(api->newPeriod());
  // The call for a new period does not update the service by itself here, so the subscription is
  // loaded again to see the effect.
  runTask(service->refreshSubscription());
  ASSERT_TRUE(service->subscription());
  EXPECT_EQ(service->subscription()->allowNewPeriod, 1);
  EXPECT_EQ(service->subscription()->u + service->subscription()->d, 0);
  EXPECT_EQ(*service->subscription()->expiredAt, expiry - 30 * 86400);  // one 30-day period less
}

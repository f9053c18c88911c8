// The refresh coordinator: the resume rules (30 s / 30 min), the 60 s limit, failures shown or
// logged, and the server-list steps.
#include "app/shell/home/home_controller.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/home_ports.h"
#include "app/service/data/notice_service.h"
#include "app/service/tests/data_fixture.h"
#include "app/service/tests/loopback_clock.h"

namespace vosk::test {
namespace {

// Drives the home controller with a clock that the tests move by hand, against the simulated
// provider and recording fakes. A resume or window focus makes the controller compare the time
// with its last refreshes and do nothing, a critical refresh or a full one; the fakes' call lists
// show which it chose. Limits and fetch delays run on the same clock, so a refresh that should
// time out ends only if the clock is moved while it runs. The second fixture adds notices, a popup
// and subscription flows, and builds its controller again once these are registered.
constexpr qint64 kSecond = 1'000;
constexpr qint64 kMinute = 60 * kSecond;

class HomeRefreshTest : public DataFixture {
 protected:
  // Declared before the controller, which keeps a pointer to it.
  AppLifecycle lifecycle;
  std::unique_ptr<HomeController> home;

  void SetUp() override {
    DataFixture::SetUp();
    home = std::make_unique<HomeController>(&lifecycle);
    home->start();
  }
  void TearDown() override {
    quiesce();
    pumpEvents();
    // The controller goes before the base fixture takes down the services it uses.
    home.reset();
    DataFixture::TearDown();
  }
  bool refreshAll(bool silent) {
    TaskProbe<bool> probe(home->refreshAll(silent));
    // Moves the clock while the refresh is under way; with a standing clock a delayed fetch would
    // never end and the 60 s limit would never be reached.
    driveBetweenRequests(clock, [&] { return probe.done(); }, kSecond, 50);
    return probe.get();
  }
  void resume() {
    lifecycle.report(AppLifecycleState::resumed);
    // Returns straight away when the controller decided to do nothing, so a test can call this for
    // skipped resumes too.
    waitFor([&] { return !home->refreshing(); });
  }
};

TEST_F(HomeRefreshTest, ResumeChoosesByTheTimesOfTheLastRefreshes) {
  ASSERT_TRUE(refreshAll(false));
  EXPECT_EQ(servers.calls, QStringList{"syncNodesVersion"});
  EXPECT_EQ(userLoads(), 1);
  EXPECT_EQ(bundleLoads(), 1);
  EXPECT_EQ(config.coreLoads, 1);

  // `after` is the time since the previous step, while the names count from the refresh they
  // mention. The steps add up to 10 s, 40 s, 60 s and 31 min after the full refresh.
  // `userRefreshes` is a running total.
  struct Step {
    const char* name;
    qint64 after;
    QStringList serverCalls;
    int userRefreshes;
  } steps[] = {
      {"10 s after: nothing", 10 * kSecond, {}, 1},
      {"40 s after the full refresh: critical", 30 * kSecond, {"refreshIfNodesChanged"}, 2},
      {"20 s after that one: nothing", 20 * kSecond, {}, 2},
      {"31 min after the full refresh: full", 31 * kMinute - 60 * kSecond, {"syncNodesVersion"}, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    servers.calls.clear();
    clock.advance(s.after);
    resume();
    EXPECT_EQ(servers.calls, s.serverCalls);
    EXPECT_EQ(userLoads(), s.userRefreshes);
  }
  // One fetch belongs to the opening full refresh and one to the 31-minute step.
  EXPECT_EQ(servers.fetches, 2) << "the critical refresh saw an unchanged nodes version";

  session->setLoggedIn(false);
  // Forty minutes would be enough for a full refresh, so only the sign-out can explain the empty
  // call list.
  clock.advance(40 * kMinute);
  servers.calls.clear();
  resume();
  EXPECT_TRUE(servers.calls.isEmpty());
}

TEST_F(HomeRefreshTest, ACriticalRefreshReloadsNodesOnlyForANewVersion) {
  ASSERT_TRUE(refreshAll(true));
  setNodesVersion("v2");
  // Past 30 s but far below 30 min, so the resume picks the critical refresh, which compares
  // versions before it fetches.
  clock.advance(40 * kSecond);
  resume();
  EXPECT_EQ(servers.fetches, 2);
  EXPECT_EQ(servers.rememberedVersion, QStringLiteral("v2"));
}

TEST_F(HomeRefreshTest, AFullRefreshOverItsLimitReturnsFalse) {
  // Ten seconds longer than the 60 s limit, so the refresh gives up while the fetch is still
  // running.
  servers.fetchDelayMs = 70 * kSecond;
  EXPECT_FALSE(refreshAll(true));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "silent full refresh failed: timeout"));
  EXPECT_TRUE(ui.toasts.empty());
  EXPECT_FALSE(home->refreshing());

  logs.clear();
  // The abandoned fetch needs 10 s more; 20 s lets it end, so the second refresh starts a fetch of
  // its own and runs into the limit again.
  clock.advance(20 * kSecond);  // the first fetch ends meanwhile
  EXPECT_FALSE(refreshAll(false));
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::error);
  EXPECT_EQ(ui.toasts[0].text, "T(error.timeout)");
  // The logs were cleared above, so this covers only the second refresh: one that is not silent
  // reports by toast instead of by this warning.
  EXPECT_FALSE(logged(ServiceLog::Level::warn, "silent full refresh failed"));
}

TEST_F(HomeRefreshTest, AFailedNodeFetchFailsTheRefreshWhileTheDataServicesKeepTheirNewValues) {
  NoticeService notices(NoticeRepository(&stack->api()), storage.get());
  ServiceRegistry::instance().putExternal<NoticeService>(&notices);
  servers.failFetch = true;
  EXPECT_FALSE(refreshAll(false));
  // Removed before the ASSERT below can leave the test, because the registry points at a local
  // object.
  ServiceRegistry::instance().remove<NoticeService>();
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::error);
  EXPECT_NE(ui.toasts[0].text, "T(error.timeout)");
  // The notices were loaded in the same refresh that returned false: one failing part does not
  // undo the others.
  EXPECT_TRUE(notices.loaded());

  servers.calls.clear();
  // 40 s after the failed full refresh the resume picks the critical kind and not another full
  // one.
  clock.advance(40 * kSecond);
  resume();  // critical refresh: its failure is always silent
  EXPECT_TRUE(servers.calls.contains("refreshIfNodesChanged"));
}

TEST_F(HomeRefreshTest, AFailingCoreConfigLoadOnlyLogs) {
  config.failCore = true;
  // Not silent, and still true without a toast: this load does not count towards the result.
  EXPECT_TRUE(refreshAll(false));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "core-config refresh failed (non-fatal)"));
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(HomeRefreshTest, ACriticalRefreshOverItsLimitLogsSilently) {
  ASSERT_TRUE(refreshAll(true));
  // Without a new version the critical refresh would skip the fetch, and the delay set below would
  // never come into play.
  setNodesVersion("v3");
  servers.fetchDelayMs = 70 * kSecond;
  clock.advance(40 * kSecond);
  // Reports the state directly because resume() waits for the refresh to end, which cannot happen
  // until the clock is moved below.
  lifecycle.report(AppLifecycleState::resumed);
  ASSERT_TRUE(home->refreshing());
  // Moving the clock earlier could let the limit expire during the version check, before the slow
  // fetch was reached.
  ASSERT_TRUE(waitFor([&] { return servers.fetches == 2; }));  // the node fetch has started
  clock.advance(60 * kSecond);
  ASSERT_TRUE(waitFor([&] { return !home->refreshing(); }));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "silent critical refresh failed: timeout"));
  // Lets the 70 s fetch finish its last 10 s, so that it is not left pending at TearDown.
  clock.advance(10 * kSecond);
}


// The home tab's start-up, its unread-notice popup and the renewal of the current plan.
class HomeStartTest : public HomeRefreshTest {
 protected:
  std::unique_ptr<NoticeService> notices;

  // Answers at once with the action set by the test and hands back the whole list, as if every
  // notice had been shown.
  struct FakePopup : NoticePopupPort {
    int shows = 0;
    UnreadPopupAction answer = UnreadPopupAction::dismissed;
    QCoro::Task<UnreadPopupResult> show(QList<Notice> list) override {
      ++shows;
      co_return UnreadPopupResult{answer, list};
    }
  } popup;

  struct FakeFlows : SubscriptionFlowsPort {
    QStringList calls;
    void renewSubscription() override { calls << "renew"; }
    void showDepletedOptions() override { calls << "depleted"; }
  } flows;

  void SetUp() override {
    HomeRefreshTest::SetUp();
    // The base fixture has already started a controller without these services. It is dropped
    // first, so only the one built after the registrations is alive during a test.
    home.reset();
    notices = std::make_unique<NoticeService>(NoticeRepository(&stack->api()), storage.get());
    auto& r = ServiceRegistry::instance();
    r.putExternal<NoticeService>(notices.get());
    r.putExternal<LocalStorage>(storage.get());
    r.putExternal<NoticePopupPort>(&popup);
    r.putExternal<SubscriptionFlowsPort>(&flows);
    // The shell route's controller comes after the app-wide services.
    home = std::make_unique<HomeController>(&lifecycle);
    home->start();
  }
  void TearDown() override {
    quiesce();
    auto& r = ServiceRegistry::instance();
    r.remove<NoticeService>();
    r.remove<LocalStorage>();
    r.remove<NoticePopupPort>();
    r.remove<SubscriptionFlowsPort>();
    HomeRefreshTest::TearDown();
    // Freed last, because the controller that uses the notices is destroyed only in the base
    // TearDown above.
    notices.reset();
  }
  void bootstrap() {
    TaskProbe<void> probe(home->bootstrap());
    // A failed ASSERT in a helper ends only the helper; the calling test goes on.
    ASSERT_TRUE(driveBetweenRequests(clock, [&] { return probe.done(); }, kSecond, 50));
  }
  // Writes the flag that showUnreadPopup() checks before it shows anything.
  void introDone(bool done) { runTask(storage->write(QString::fromLatin1(HomeController::kIntroDoneKey), done)); }
};

TEST_F(HomeStartTest, BootstrapLoadsEverythingOnlyWhenNothingWasLoaded) {
  const qint64 started = clock.nowMs();
  bootstrap();
  EXPECT_EQ(userLoads(), 1);
  EXPECT_EQ(servers.calls, QStringList{"syncNodesVersion"});
  // The stamp is the clock value from before the bootstrap.
  EXPECT_EQ(home->lastFullRefreshAt(), started);

  // A second controller after a sign-in that already loaded the user: no second full refresh,
  // the lists in the background, the nodes only when the list is empty.
  home = std::make_unique<HomeController>(&lifecycle);
  servers.calls.clear();
  // An empty list is what makes the second bootstrap ask for nodes again. That gives the same call
  // as a full refresh, so the unchanged user and bundle counts below tell the two apart.
  servers.nodeIds.clear();
  const int noticeLoads = server.countRequests(QStringLiteral("/api/v1/app/notice/fetch"));
  const qint64 again = clock.nowMs();
  bootstrap();
  // The lists load in the background after bootstrap() has returned, so they must settle before
  // the requests are counted.
  quiesce();
  EXPECT_EQ(userLoads(), 1);
  EXPECT_EQ(bundleLoads(), 1);
  EXPECT_EQ(servers.calls, QStringList{"syncNodesVersion"});
  EXPECT_GT(server.countRequests(QStringLiteral("/api/v1/app/notice/fetch")), noticeLoads);
  EXPECT_EQ(home->lastRefreshAt(), again);
}

TEST_F(HomeStartTest, BootstrapWhileSignedOutOnlyLogs) {
  session->setLoggedIn(false);
  bootstrap();
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "home bootstrap skipped: logged out"));
  EXPECT_EQ(userLoads(), 0);
  EXPECT_TRUE(servers.calls.isEmpty());
}

TEST_F(HomeStartTest, TheUnreadPopupWaitsForTheTourAndRunsOnce) {
  runTask(notices->refresh());
  const int unread = int(notices->unreadNotices().size());
  ASSERT_GT(unread, 0) << "the stand-in provider serves notices";
  EXPECT_EQ(home->unreadNoticeCount(), unread);
  int badgeChanges = 0;
  QObject::connect(home.get(), &HomeController::badgesChanged, [&] { ++badgeChanges; });

  introDone(false);
  runTask(home->showUnreadPopup());
  // A call refused because of the tour does not use up the controller's single popup; the next
  // call still shows it.
  EXPECT_EQ(popup.shows, 0);

  introDone(true);
  popup.answer = UnreadPopupAction::viewAll;
  ui.routes = {"/shell"};
  runTask(home->showUnreadPopup());
  EXPECT_EQ(popup.shows, 1);
  // With the answer viewAll, the notices handed back are marked as read and the notifications page
  // is opened on top of the shell.
  EXPECT_TRUE(notices->unreadNotices().isEmpty());
  EXPECT_EQ(home->unreadNoticeCount(), 0);
  EXPECT_GE(badgeChanges, unread) << "the badge follows each read mark";
  EXPECT_EQ(ui.routes, (QStringList{"/shell", "/notifications"}));

  runTask(home->showUnreadPopup());
  EXPECT_EQ(popup.shows, 1) << "once per controller";
}

TEST_F(HomeStartTest, ADismissedPopupLeavesTheNoticesUnread) {
  runTask(notices->refresh());
  introDone(true);
  popup.answer = UnreadPopupAction::dismissed;
  runTask(home->showUnreadPopup());
  EXPECT_EQ(popup.shows, 1);
  // Unlike viewAll, a dismissal marks nothing as read, even though the popup hands back the same
  // list.
  EXPECT_FALSE(notices->unreadNotices().isEmpty());
}

TEST_F(HomeStartTest, RenewalAndQuotaOptionsGoToTheSubscriptionFlows) {
  home->renewSubscription();
  home->showDepletedOptions();
  EXPECT_EQ(flows.calls, (QStringList{"renew", "depleted"}));
  // The same controller must notice the removal, so it has to look the flows up at each call and
  // not keep a pointer from its start.
  ServiceRegistry::instance().remove<SubscriptionFlowsPort>();
  home->renewSubscription();  // without the shell's flows: nothing to start
  EXPECT_EQ(flows.calls.size(), 2);
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(HomeStartTest, FirstLoadLastsUntilTheUserOrTheSubscriptionArrives) {
  int changes = 0;
  QObject::connect(home.get(), &HomeController::isFirstLoadChanged, [&] { ++changes; });
  EXPECT_FALSE(home->isFirstLoad());
  TaskProbe<bool> load(data->users().refresh(true));
  // Checked before the event loop runs again: the flag turns on as soon as the load starts. It was
  // off before, so having no data is not enough to count as a first load.
  EXPECT_TRUE(home->isFirstLoad());
  waitFor([&] { return load.done(); });
  EXPECT_FALSE(home->isFirstLoad());
  EXPECT_GT(changes, 0);
}

TEST_F(HomeStartTest, WindowFocusRefreshesLikeAResume) {
  ASSERT_TRUE(refreshAll(true));
  clock.advance(40 * kSecond);
  servers.calls.clear();
  home->onWindowFocus();
  waitFor([&] { return !home->refreshing(); });
  // The focus came 40 s after the full refresh, so the same 30 s rule as for a resume leads to the
  // critical refresh.
  EXPECT_EQ(servers.calls, QStringList{"refreshIfNodesChanged"});
}

}  // namespace
}  // namespace vosk::test

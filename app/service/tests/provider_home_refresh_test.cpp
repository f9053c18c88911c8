// The refresh coordinator: the resume rules (30 s / 30 min), the 60 s limit, failures shown or
// logged, and the server-list steps.
#include "app/service/home_controller.h"
#include "app/service/notice_service.h"
#include "app/service/tests/data_fixture.h"

namespace vosk::test {
namespace {

constexpr qint64 kSecond = 1'000;
constexpr qint64 kMinute = 60 * kSecond;

class HomeRefreshTest : public DataFixture {
 protected:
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
    home.reset();
    DataFixture::TearDown();
  }
  bool refreshAll(bool silent) {
    TaskProbe<bool> probe(home->refreshAll(silent));
    for (int i = 0; i < 200 && !probe.done(); ++i) {
      waitFor([&] { return probe.done(); }, 50);
      if (!probe.done()) clock.advance(kSecond);
    }
    return probe.get();
  }
  void resume() {
    lifecycle.report(AppLifecycleState::resumed);
    waitFor([&] { return !home->refreshing(); });
  }
};

TEST_F(HomeRefreshTest, ResumeChoosesByTheTimesOfTheLastRefreshes) {
  ASSERT_TRUE(refreshAll(false));
  EXPECT_EQ(servers.calls, QStringList{"syncNodesVersion"});
  EXPECT_EQ(userLoads(), 1);
  EXPECT_EQ(bundleLoads(), 1);
  EXPECT_EQ(config.coreLoads, 1);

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
  EXPECT_EQ(servers.fetches, 2) << "the critical refresh saw an unchanged nodes version";

  session->setLoggedIn(false);
  clock.advance(40 * kMinute);
  servers.calls.clear();
  resume();
  EXPECT_TRUE(servers.calls.isEmpty());
}

TEST_F(HomeRefreshTest, ACriticalRefreshReloadsNodesOnlyForANewVersion) {
  ASSERT_TRUE(refreshAll(true));
  setNodesVersion("v2");
  clock.advance(40 * kSecond);
  resume();
  EXPECT_EQ(servers.fetches, 2);
  EXPECT_EQ(servers.rememberedVersion, QStringLiteral("v2"));
}

TEST_F(HomeRefreshTest, AFullRefreshOverItsLimitReturnsFalse) {
  servers.fetchDelayMs = 70 * kSecond;
  EXPECT_FALSE(refreshAll(true));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "silent full refresh failed: timeout"));
  EXPECT_TRUE(ui.toasts.empty());
  EXPECT_FALSE(home->refreshing());

  logs.clear();
  clock.advance(20 * kSecond);  // the first fetch ends meanwhile
  EXPECT_FALSE(refreshAll(false));
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::error);
  EXPECT_EQ(ui.toasts[0].text, "T(error.timeout)");
  EXPECT_FALSE(logged(ServiceLog::Level::warn, "silent full refresh failed"));
}

TEST_F(HomeRefreshTest, AFailedNodeFetchFailsTheRefreshWhileTheDataServicesKeepTheirNewValues) {
  NoticeService notices(NoticeRepository(&stack->api()), storage.get());
  ServiceRegistry::instance().putExternal<NoticeService>(&notices);
  servers.failFetch = true;
  EXPECT_FALSE(refreshAll(false));
  ServiceRegistry::instance().remove<NoticeService>();
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::error);
  EXPECT_NE(ui.toasts[0].text, "T(error.timeout)");
  EXPECT_TRUE(notices.loaded());

  servers.calls.clear();
  clock.advance(40 * kSecond);
  resume();  // critical refresh: its failure is always silent
  EXPECT_TRUE(servers.calls.contains("refreshIfNodesChanged"));
}

TEST_F(HomeRefreshTest, AFailingCoreConfigLoadOnlyLogs) {
  config.failCore = true;
  EXPECT_TRUE(refreshAll(false));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "core-config refresh failed (non-fatal)"));
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(HomeRefreshTest, ACriticalRefreshOverItsLimitLogsSilently) {
  ASSERT_TRUE(refreshAll(true));
  setNodesVersion("v3");
  servers.fetchDelayMs = 70 * kSecond;
  clock.advance(40 * kSecond);
  lifecycle.report(AppLifecycleState::resumed);
  ASSERT_TRUE(home->refreshing());
  ASSERT_TRUE(waitFor([&] { return servers.fetches == 2; }));  // the node fetch has started
  clock.advance(60 * kSecond);
  ASSERT_TRUE(waitFor([&] { return !home->refreshing(); }));
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "silent critical refresh failed: timeout"));
  clock.advance(10 * kSecond);
}

}  // namespace
}  // namespace vosk::test

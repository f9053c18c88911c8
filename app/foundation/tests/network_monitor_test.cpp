#include "app/foundation/network_monitor.h"

#include "app/foundation/app_lifecycle.h"

#include "app/foundation/qt_connectivity_watcher.h"
#include "app/foundation/service_registry.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <vector>
#include <QLibrary>
#include <gtest/gtest.h>

namespace vosk {
namespace {

using K = ConnectionKind;
const ConnectionKinds kNone{K::none};
const ConnectionKinds kWifi{K::wifi};

class NetworkMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { monitor.start(); }

  test::FakeClock clock;
  test::FakeClock::Scope scope{clock};
  test::FakeConnectivityWatcher watcher{kWifi};
  AppLifecycle lifecycle;
  NetworkMonitor monitor{&watcher, &lifecycle};
};

TEST(ConnectivityKinds, WhatCountsAsAConnection) {
  const struct {
    ConnectionKinds kinds;
    bool connection;
  } cases[] = {
      {{}, false},
      {{K::none}, false},
      {{K::none, K::none}, false},
      {{K::vpn}, true},
      {{K::other}, true},
      {{K::none, K::ethernet}, true},
      {{K::mobile, K::wifi}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectivityWatcher::isConnection(c.kinds), c.connection) << c.kinds.size();
}

TEST_F(NetworkMonitorTest, LossIsBelievedOnlyAfterTheThreeSecondCheckThenPollsEveryFiveSeconds) {
  QSignalSpy changes(&monitor, &NetworkMonitor::offlineChanged);
  watcher.report(kNone);
  EXPECT_TRUE(monitor.confirming());
  clock.advance(2'999);
  EXPECT_FALSE(monitor.offline());
  const int before = watcher.queries();
  clock.advance(1);
  EXPECT_TRUE(monitor.offline());
  EXPECT_EQ(watcher.queries(), before + 1);  // the confirmation check
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(monitor.polling());

  clock.advance(4'999);
  EXPECT_EQ(watcher.queries(), before + 1);
  clock.advance(1);
  EXPECT_EQ(watcher.queries(), before + 2);
  clock.advance(10'000);
  EXPECT_EQ(watcher.queries(), before + 4);
  EXPECT_TRUE(monitor.offline());
  EXPECT_EQ(changes.count(), 1);  // observers hear of changes only

  // The next poll finds the network back: online, and the polling ends.
  watcher.setCurrent({K::ethernet});
  clock.advance(5'000);
  EXPECT_FALSE(monitor.offline());
  EXPECT_FALSE(monitor.polling());
  clock.advance(20'000);
  EXPECT_EQ(watcher.queries(), before + 5);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(NetworkMonitorTest, ConnectionWithinTheConfirmationWindowCancelsIt) {
  watcher.report(kNone);
  clock.advance(2'000);
  watcher.report(kWifi);
  EXPECT_FALSE(monitor.confirming());
  watcher.setCurrent(kNone);  // even if the line drops again unannounced, nothing fires
  clock.advance(10'000);
  EXPECT_FALSE(monitor.offline());
}

TEST_F(NetworkMonitorTest, ConfirmationCheckThatFindsAConnectionStaysOnline) {
  watcher.report(kNone);
  watcher.setCurrent({K::vpn});
  clock.advance(3'000);
  EXPECT_FALSE(monitor.offline());
  EXPECT_FALSE(monitor.confirming());
  EXPECT_FALSE(monitor.polling());
}

TEST_F(NetworkMonitorTest, RepeatedLossReportsStartOneConfirmation) {
  watcher.report(kNone);
  clock.advance(1'000);
  watcher.report({});  // a different list, also no connection
  clock.advance(1'000);
  watcher.report(kNone);
  EXPECT_EQ(clock.pendingTimers(), 1);
  clock.advance(1'000);  // 3 s after the first report
  EXPECT_TRUE(monitor.offline());
}

TEST_F(NetworkMonitorTest, SameListTwiceInARowReachesTheHandlerOnce) {
  watcher.report(kNone);
  watcher.setCurrent(kWifi);  // the confirmation finds a connection
  clock.advance(3'000);
  ASSERT_FALSE(monitor.confirming());
  watcher.report(kNone);  // the same list as the last event: dropped
  EXPECT_FALSE(monitor.confirming());
  watcher.report({K::none, K::none});  // a different list gets through
  EXPECT_TRUE(monitor.confirming());
}

TEST_F(NetworkMonitorTest, LossWhileOfflineStartsNoConfirmationAndPollingGoesOn) {
  monitor.setOffline(true);
  watcher.setCurrent(kNone);
  clock.advance(2'000);
  watcher.report(kNone);
  EXPECT_FALSE(monitor.confirming());
  const int before = watcher.queries();
  clock.advance(3'000);  // the poll armed by setOffline, 5 s after it
  EXPECT_EQ(watcher.queries(), before + 1);
  EXPECT_TRUE(monitor.offline());
  EXPECT_TRUE(monitor.polling());
}

TEST_F(NetworkMonitorTest, ResumeChecksAtOnceOtherStatesDoNot) {
  monitor.setOffline(true);
  watcher.setCurrent(kNone);
  int before = watcher.queries();
  lifecycle.report(AppLifecycleState::inactive);
  lifecycle.report(AppLifecycleState::hidden);
  lifecycle.report(AppLifecycleState::paused);
  EXPECT_EQ(watcher.queries(), before);
  lifecycle.report(AppLifecycleState::resumed);
  EXPECT_EQ(watcher.queries(), before + 1);
  EXPECT_TRUE(monitor.polling());  // still offline: the poll goes on beside the check

  watcher.setCurrent(kWifi);
  lifecycle.report(AppLifecycleState::inactive);
  lifecycle.report(AppLifecycleState::resumed);
  EXPECT_FALSE(monitor.offline());
}

TEST_F(NetworkMonitorTest, FailingQueriesKeepFlagAndTimers) {
  watcher.report(kNone);
  watcher.setFailQueries(true);
  clock.advance(3'000);
  EXPECT_FALSE(monitor.offline());  // the confirmation could not check: nothing changes

  monitor.setOffline(true);
  clock.advance(5'000);
  EXPECT_TRUE(monitor.offline());
  EXPECT_TRUE(monitor.polling());
  watcher.setFailQueries(false);
  watcher.setCurrent(kWifi);
  clock.advance(5'000);
  EXPECT_FALSE(monitor.offline());
}

TEST(NetworkMonitor, StartingWithoutAConnectionConfirmsBeforeGoingOffline) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);
  test::FakeConnectivityWatcher watcher{kNone};
  NetworkMonitor monitor(&watcher, nullptr);
  monitor.start();
  EXPECT_EQ(watcher.queries(), 1);
  EXPECT_FALSE(monitor.offline());
  clock.advance(3'000);
  EXPECT_TRUE(monitor.offline());
}

TEST(NetworkMonitor, CloseCancelsTimersAndStopsListening) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);
  test::FakeConnectivityWatcher watcher{kWifi};
  AppLifecycle lifecycle;
  NetworkMonitor monitor(&watcher, &lifecycle);
  monitor.start();
  monitor.setOffline(true);
  watcher.report(kNone);
  monitor.close();
  EXPECT_EQ(clock.pendingTimers(), 0);
  const int before = watcher.queries();
  watcher.report(kWifi);
  lifecycle.report(AppLifecycleState::hidden);
  lifecycle.report(AppLifecycleState::resumed);
  clock.advance(20'000);
  EXPECT_EQ(watcher.queries(), before);
  EXPECT_TRUE(monitor.offline());
}

TEST(NetworkMonitor, RegisteredOfflineReadsTheRegisteredMonitor) {
  auto& registry = ServiceRegistry::instance();
  registry.remove<NetworkMonitor>();
  EXPECT_FALSE(NetworkMonitor::registeredOffline());
  test::FakeConnectivityWatcher watcher;
  NetworkMonitor monitor(&watcher, nullptr);
  registry.putExternal(&monitor);
  monitor.setOffline(true);
  EXPECT_TRUE(NetworkMonitor::registeredOffline());
  monitor.setOffline(false);
  EXPECT_FALSE(NetworkMonitor::registeredOffline());
  registry.remove<NetworkMonitor>();
}

TEST(AppLifecycle, EveryReportReachesObservers) {
  AppLifecycle lifecycle;
  QSignalSpy spy(&lifecycle, &AppLifecycle::changed);
  lifecycle.report(AppLifecycleState::resumed);
  lifecycle.report(AppLifecycleState::paused);
  lifecycle.report(AppLifecycleState::paused);
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(lifecycle.state(), AppLifecycleState::paused);
}

TEST(AppLifecycle, FollowsTheWindowHiddenMinimisedAndShownAgain) {
  QWindow window;
  AppLifecycle lifecycle;
  window.show();
  lifecycle.followWindow(&window);
  std::vector<AppLifecycleState> seen;
  QObject::connect(&lifecycle, &AppLifecycle::changed, [&seen](AppLifecycleState s) { seen.push_back(s); });

  window.hide();  // to the tray
  window.hide();
  window.show();
  window.showMinimized();
  window.showNormal();
  using S = AppLifecycleState;
  const std::vector<S> expected = {S::hidden, S::resumed, S::paused, S::resumed};
  EXPECT_EQ(seen, expected);
}

TEST(QtConnectivityWatcher, AlwaysAnswersWithAList) {
  // With or without a platform backend the watcher answers; without one it reports [other] so
  // the monitor never takes the machine for offline on its own.
  QtConnectivityWatcher watcher;
  const ConnectionKinds kinds = watcher.checkConnectivity();
  ASSERT_FALSE(kinds.isEmpty());
  if (!watcher.hasBackend()) EXPECT_EQ(kinds, ConnectionKinds{K::other});
}


#if defined(Q_OS_LINUX)
// Whether any network-information plugin is mapped into this process.
bool networkInformationPluginLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/networkinformation/");
}

bool networkInformationPluginsInstalled() {
  for (const QString& path : QCoreApplication::libraryPaths())
    if (!QDir(path + QStringLiteral("/networkinformation")).entryList(QDir::Files).isEmpty()) return true;
  return false;
}

// Without the network service's run-time folder no backend can be found, so no plugin (nor GLib's
// libraries behind one of them) is loaded, and the watcher answers [other]; with the folder the
// backend is looked for as before. Each case runs in a fresh process: plugins stay loaded.
TEST(QtConnectivityWatcher, LoadsNoBackendWhereItsServiceHasNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QtConnectivityWatcher watcher(nullptr, QStringLiteral("/nonexistent/NetworkManager"));
        const bool ok = !watcher.hasBackend() && watcher.checkConnectivity() == ConnectionKinds{K::other} &&
                        !networkInformationPluginLoaded();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (!networkInformationPluginsInstalled()) GTEST_SKIP() << "no network-information plugin installed";
  const QTemporaryDir runDir;
  EXPECT_EXIT(
      {
        QtConnectivityWatcher watcher(nullptr, runDir.path());
        std::exit(networkInformationPluginLoaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

// The start maps the backends' libraries on a worker before the binding makes its watcher: every
// library of the plugin folders is loaded where the watcher would look for a backend, none where
// it would not, and the watcher made afterwards still answers.
TEST(QtConnectivityWatcher, BackendLibrariesLoadAheadOfTheWatcher) {
  EXPECT_TRUE(QtConnectivityWatcher::loadBackendLibraries(QStringLiteral("/nonexistent/NetworkManager")).isEmpty());
  const QTemporaryDir runDir;
  QStringList expected;
  for (const QString& root : QCoreApplication::libraryPaths()) {
    const QDir dir(root + QStringLiteral("/networkinformation"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
      if (QLibrary::isLibrary(dir.filePath(name))) expected << dir.filePath(name);
  }
  const QStringList loaded = QtConnectivityWatcher::loadBackendLibraries(runDir.path());
  EXPECT_EQ(loaded, expected);
  for (const QString& path : loaded) EXPECT_TRUE(QLibrary(path).isLoaded()) << path.toStdString();
  EXPECT_EQ(QtConnectivityWatcher::loadBackendLibraries(runDir.path()), loaded);  // again: nothing new, nothing lost

  QtConnectivityWatcher watcher(nullptr, runDir.path());
  const ConnectionKinds kinds = watcher.checkConnectivity();
  ASSERT_FALSE(kinds.isEmpty());
  if (!watcher.hasBackend()) EXPECT_EQ(kinds, ConnectionKinds{K::other});
}

}  // namespace
}  // namespace vosk

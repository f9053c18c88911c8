// The desktop shell as the running client wires it: the controller made before the binding and
// handed the signed-in state, the VPN session, the server list and the VPN settings by it. The
// log-on task through the command runner, the window's close to the tray, the tray's menu and
// its debounce, the installer's hand-off and the one quit path.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/binding/tests/binding_fixture.h"
#include "app/binding/tests/proxy_connect_setup.h"
#include "app/foundation/session_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/foundation/tests/store_test_helpers.h"
#include "app/service/data/background_ports.h"
#include "app/service/tests/loopback_clock.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/shell/tests/desktop_fakes.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "runner/core/tests/plugin_harness.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace vosk::test {
namespace {

using vosk::testing::PluginHarness;

const QString kProgram = QStringLiteral("C:\\Program Files\\VoskVPN\\VoskVPN.exe");
const QString kScheduler = QStringLiteral("C:\\Windows\\System32\\schtasks.exe");

QString taskXml(const QString& program) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task><Actions Context=\"Author\"><Exec><Command>\"") +
         program + QStringLiteral("\"</Command><Arguments>--minimized</Arguments></Exec></Actions></Task>");
}

// The scheduler as it answers when a task exists (for `program`) or does not.
std::function<CommandRunner::Result(const QStringList&)> scheduler(bool exists, const QString& program = kProgram) {
  return [exists, program](const QStringList& args) {
    CommandRunner::Result r;
    if (args.value(0) == QLatin1String("/Query")) {
      r.exitCode = exists ? 0 : 1;
      if (exists && args.contains(QStringLiteral("/XML"))) r.output = taskXml(program);
      if (!exists) r.error = QStringLiteral("ERROR: The system cannot find the file specified.");
    }
    return r;
  };
}

class DesktopShellTest : public BindingFixture {
 protected:
  LoopbackSettings settings;
  LogCapture log;
  RecordingWindow window;
  RecordingTray tray;
  ScriptedScheduler schtasks;
  QTemporaryDir handoffRoot;
  QString handoff;
  std::unique_ptr<DesktopController> desktop;

  void SetUp() override {
    start(AppFlavor::dev);
    ASSERT_TRUE(settings.apply(server, dirs.root()));
    handoff = QDir(handoffRoot.path()).filePath(QStringLiteral("handoff"));
    auto& registry = ServiceRegistry::instance();
    registry.putExternal<LocalStorage>(local.get());
    registry.putExternal<SecureStorage>(secure.get());
    schtasks.answer = scheduler(false);
  }
  void TearDown() override {
    binding.reset();
    auto& registry = ServiceRegistry::instance();
    registry.remove<AppQuit>();
    registry.remove<DesktopShell>();
    registry.remove<DesktopController>();
    desktop.reset();
    settleExchanges();
    registry.remove<SecureStorage>();
    registry.remove<LocalStorage>();
    BindingFixture::TearDown();
  }

  // As the application root makes it: before the binding, which then attaches its services.
  DesktopController& makeDesktop() {
    desktop = std::make_unique<DesktopController>(local.get(), window);
    desktop->setTrayService(&tray);
    desktop->setCommandRunner(&schtasks);
    desktop->setProgramPath(kProgram);
    desktop->setSchedulerPath(kScheduler);
    desktop->setHandoffFolder(handoff);
    auto& registry = ServiceRegistry::instance();
    registry.putExternal<DesktopController>(desktop.get());
    registry.putExternal<DesktopShell>(desktop.get());
    registry.putExternal<AppQuit>(desktop.get());
    return *desktop;
  }
  void initDesktop() { runTask(desktop->init(false)); }
  void signIn() {
    auto* session = ServiceRegistry::instance().find<SessionController>();
    sim::Accounts::bindDemoToken(server, QStringLiteral("tok-1"));
    session->setAuthData(QStringLiteral("tok-1"));
    session->setLoggedIn(true);
  }
  // The debounced rebuild lands.
  void settleTray() { clock.advance(DesktopController::kTrayRefreshMs); }
  QString handoffFile() const { return QDir(handoff).filePath(QStringLiteral("quit_request")); }
};

TEST_F(DesktopShellTest, TheLogOnTaskFollowsOnlyAChoiceTheUserMade) {
  struct Case {
    const char* name;
    std::optional<bool> stored;
    bool taskExists;
    QString taskProgram;
    QStringList verbs;
  };
  const Case cases[] = {
      // Never asked: the scheduler is not touched, whatever it holds.
      {"no choice yet", std::nullopt, false, kProgram, {}},
      {"no choice, a task left", std::nullopt, true, kProgram, {}},
      {"on, task missing", true, false, kProgram, {"/Query", "/Create"}},
      {"on, task for this program", true, true, kProgram, {"/Query", "/Query /XML"}},
      {"on, task for a moved program", true, true, QStringLiteral("D:\\Old\\VoskVPN.exe"), {"/Query", "/Query /XML", "/Create"}},
      {"off, task present", false, true, kProgram, {"/Query", "/Delete"}},
      {"off, task absent", false, false, kProgram, {"/Query"}},
  };
  for (const Case& c : cases) {
    if (c.stored)
      runTask(local->write(QString::fromLatin1(DesktopController::kLaunchAtStartupKey), *c.stored));
    else
      runTask(local->remove(QString::fromLatin1(DesktopController::kLaunchAtStartupKey)));
    schtasks.calls.clear();
    schtasks.answer = scheduler(c.taskExists, c.taskProgram);
    makeDesktop();
    initDesktop();
    EXPECT_EQ(schtasks.verbs(), c.verbs) << c.name;
    EXPECT_EQ(desktop->launchAtStartup(), c.stored.value_or(false)) << c.name;
    for (const auto& call : schtasks.calls) EXPECT_EQ(call.program, kScheduler) << c.name;
    desktop.reset();
  }
}

TEST_F(DesktopShellTest, TheTaskStartsThisProgramMinimisedAtLogOnWithTheHighestRights) {
  makeDesktop();
  initDesktop();
  runTask(desktop->setLaunchAtStartup(true));
  ASSERT_EQ(schtasks.calls.size(), 1u);
  EXPECT_EQ(schtasks.calls[0].arguments,
            (QStringList{"/Create", "/TN", "VoskVPN", "/TR", "\"" + kProgram + "\" --minimized", "/SC", "ONLOGON", "/RL",
                         "HIGHEST", "/F"}));
  EXPECT_TRUE(local->readBool(QString::fromLatin1(DesktopController::kLaunchAtStartupKey)));
  EXPECT_TRUE(desktop->launchAtStartup());

  // Turning it off when the task is already gone: the delete runs, its refusal is not an error.
  schtasks.calls.clear();
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{1, {}, QStringLiteral("ERROR: not found")}; };
  runTask(desktop->setLaunchAtStartup(false));
  ASSERT_EQ(schtasks.calls.size(), 1u);
  EXPECT_EQ(schtasks.calls[0].arguments, (QStringList{"/Delete", "/TN", "VoskVPN", "/F"}));
  EXPECT_FALSE(local->readBool(QString::fromLatin1(DesktopController::kLaunchAtStartupKey), true));
  EXPECT_FALSE(log.hasPrefix(QStringLiteral("[W]"))) << log.dump();

  // A refused create is logged with what the scheduler said; a runner that cannot start at all too.
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{1, {}, QStringLiteral("ERROR: Access is denied.")}; };
  runTask(desktop->setLaunchAtStartup(true));
  EXPECT_TRUE(log.has(QStringLiteral("[W] schtasks create failed: ERROR: Access is denied."))) << log.dump();
  schtasks.throws = true;
  runTask(desktop->setLaunchAtStartup(false));
  EXPECT_TRUE(log.hasPrefix(QStringLiteral("[W] startup task failed | "))) << log.dump();
}

TEST_F(DesktopShellTest, ClosingHidesToTheTrayAndTheWindowsStateIsFollowed) {
  makeDesktop();
  bind();
  initDesktop();
  settleTray();
  EXPECT_EQ(tray.installs, 1);
  EXPECT_TRUE(tray.ids().contains("hide"));

  window.pressClose();
  pumpEvents();
  EXPECT_EQ(window.hides, 1);
  EXPECT_EQ(window.destroys, 0);
  EXPECT_FALSE(desktop->windowVisible());
  settleTray();
  EXPECT_TRUE(tray.ids().contains("show"));

  // The icon's click brings it back, shown and focused.
  tray.onClick();
  pumpEvents();
  EXPECT_EQ(window.shows, 1);
  EXPECT_GE(window.focuses, 1);
  EXPECT_TRUE(desktop->windowVisible());

  // Minimised counts as hidden, restored as shown; a focus only corrects a stale "hidden".
  window.raise(WindowManager::Event::minimized);
  EXPECT_FALSE(desktop->windowVisible());
  window.raise(WindowManager::Event::focused);
  EXPECT_TRUE(desktop->windowVisible());
  window.raise(WindowManager::Event::minimized);
  window.raise(WindowManager::Event::restored);
  EXPECT_TRUE(desktop->windowVisible());

  // A menu click reads the window's real state first.
  window.visible = false;
  tray.click(QStringLiteral("hide"));
  pumpEvents();
  EXPECT_FALSE(desktop->windowVisible());
}

TEST_F(DesktopShellTest, SignedOutTheMenuHoldsOnlyTheWindowItems) {
  runTask(local->write(QString::fromLatin1(DesktopController::kLaunchAtStartupKey), true));
  schtasks.answer = scheduler(true);
  makeDesktop();
  bind();
  initDesktop();
  settleTray();
  EXPECT_EQ(tray.ids(), (QStringList{"launch_at_startup", "-", "hide", "-", "quit"}));
  EXPECT_EQ(tray.item("launch_at_startup")->label, "desktop.launch_at_startup ✓");
  EXPECT_EQ(tray.tooltips.last(), "VoskVPN · tray.status.disconnected");
  ASSERT_FALSE(tray.icons.empty());
  EXPECT_EQ(tray.icons.back(), TrayIconState::idle);

  // The tray's own item changes the choice.
  tray.click(QStringLiteral("launch_at_startup"));
  // The choice is stored first, then handed to the scheduler.
  ASSERT_TRUE(detail::spinUntil([&] { return schtasks.verbs().last() == "/Delete"; }, 5000));
  settleTray();
  EXPECT_FALSE(desktop->launchAtStartup());
  EXPECT_EQ(tray.item("launch_at_startup")->label, "desktop.launch_at_startup");
}

TEST_F(DesktopShellTest, ABurstOfChangesRebuildsTheMenuOnce) {
  makeDesktop();
  bind();
  initDesktop();
  settleTray();
  const std::size_t menusBefore = tray.menus.size();
  auto* session = ServiceRegistry::instance().find<SessionController>();
  for (int i = 0; i <= 10; ++i) {
    session->setLoggedIn(i % 2 == 0);
    clock.advance(DesktopController::kTrayRefreshMs - 50);
  }
  EXPECT_EQ(tray.menus.size(), menusBefore);
  clock.advance(49);
  EXPECT_EQ(tray.menus.size(), menusBefore);
  clock.advance(1);
  EXPECT_EQ(tray.menus.size(), menusBefore + 1);
  EXPECT_TRUE(tray.ids().contains("connect"));  // the last change: signed in
}

TEST_F(DesktopShellTest, WithoutATrayHostTheClientGoesOn) {
  tray.noTray = true;
  makeDesktop();
  bind();
  initDesktop();
  EXPECT_TRUE(log.hasPrefix(QStringLiteral("[W] tray install failed | "))) << log.dump();
  EXPECT_TRUE(desktop->initialised());
  settleTray();
  EXPECT_TRUE(tray.menus.empty());
  // The window's own behaviour stands.
  window.pressClose();
  pumpEvents();
  EXPECT_EQ(window.hides, 1);
}

TEST_F(DesktopShellTest, AnInstallersRequestEndsTheRunAndALeftoverOneDoesNot) {
  QDir().mkpath(handoff);
  QFile::setPermissions(handoff, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile leftover(handoffFile());
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  makeDesktop();
  bind();
  initDesktop();
  EXPECT_FALSE(QFile::exists(handoffFile()));
  pumpEvents();
  EXPECT_EQ(window.destroys, 0);

  // Another file in the folder is nobody's request.
  QFile other(QDir(handoff).filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  ASSERT_FALSE(detail::spinUntil([&] { return window.destroys > 0; }, 300));

  QFile request(handoffFile());
  ASSERT_TRUE(request.open(QIODevice::WriteOnly));
  request.close();
  ASSERT_TRUE(detail::spinUntil([&] { return window.destroys > 0; }, 10000));
  EXPECT_EQ(window.destroys, 1);
  EXPECT_FALSE(QFile::exists(handoffFile()));
  EXPECT_TRUE(log.has(QStringLiteral("[I] installer quit request accepted"))) << log.dump();
  EXPECT_EQ(tray.disposals, 1);
}

#ifndef Q_OS_WIN
TEST_F(DesktopShellTest, ARequestInAFolderOthersMayWriteIsRefused) {
  makeDesktop();
  bind();
  initDesktop();
  ASSERT_TRUE(QFileInfo(handoff).isDir());
  // Opened up after the start: the request is not from whom it must be.
  ::chmod(handoff.toLocal8Bit().constData(), 0777);
  QFile request(handoffFile());
  ASSERT_TRUE(request.open(QIODevice::WriteOnly));
  request.close();
  ASSERT_TRUE(detail::spinUntil([&] { return log.hasPrefix(QStringLiteral("[W] installer quit request refused")); }, 10000))
      << log.dump();
  EXPECT_EQ(window.destroys, 0);
}

TEST_F(DesktopShellTest, WithoutAHandOffFolderThereIsNoWatchAndNoWarning) {
  makeDesktop();
  desktop->setHandoffFolder(QString());
  bind();
  initDesktop();
  EXPECT_FALSE(log.hasPrefix(QStringLiteral("[W]"))) << log.dump();
}
#endif

// ---- with the host's VPN plugin and the stand-in core -----------------------------------------

class DesktopConnectedTest : public DesktopShellTest {
 protected:
  std::unique_ptr<PluginHost> host;
  int port = 0;

  void SetUp() override {
    DesktopShellTest::SetUp();
    VpnBridge::forgetSetup();
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
  }
  void TearDown() override {
    if (auto* vpn = ServiceRegistry::instance().find<VpnSessionController>(); vpn && host && host->coreState() != "idle") {
      TaskProbe<void> stop(vpn->bridge().stop());
      detail::spinUntil([&] { return stop.done(); }, 20'000);
    }
    DesktopShellTest::TearDown();
    host.reset();
    VpnBridge::forgetSetup();
  }
  static bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); }
  VpnSessionController* vpn() { return ServiceRegistry::instance().find<VpnSessionController>(); }

  // The client bound over the host's plugin, signed in, its tray up, connected in system-proxy mode.
  void connectThroughTheTray() {
    host = std::make_unique<PluginHost>();
    host->setLiveProxy(PluginHarness::UsersSettings());
    makeDesktop();
    binding = std::make_unique<AppBinding>(local.get(), secure.get());
    binding->setMessenger(host->app());
    binding->setConnectivityWatcher(&watcher);
    binding->dependencies(ServiceRegistry::instance());
    host->firstMonitorCycle();
    initDesktop();
    signIn();
    port = prepareProxyConnect(ServiceRegistry::instance());
    auto* servers = ServiceRegistry::instance().find<ServerListController>();
    const auto sealed = std::find_if(servers->nodes().begin(), servers->nodes().end(), [](const ServerNode& n) { return n.isSealed(); });
    ASSERT_NE(sealed, servers->nodes().end());
    servers->select(*sealed);
    settleTray();
    ASSERT_NE(tray.item("connect"), nullptr);
    tray.click(QStringLiteral("connect"));
    ASSERT_TRUE(spin([&] { return host->coreState() == "started"; })) << vpn()->statusName().toStdString();
    host->nextMonitorCycle();
    ASSERT_TRUE(spin([&] { return vpn()->status() == VpnStatus::connected; }));
    settleTray();
  }
};

TEST_F(DesktopConnectedTest, TheMenuFollowsTheConnectionAndRestoresATakenOverProxy) {
  connectThroughTheTray();
  const ServerNode selected = *ServiceRegistry::instance().find<ServerListController>()->selectedNode();
  EXPECT_EQ(tray.icons.back(), TrayIconState::active);
  EXPECT_EQ(tray.item("_status")->label, "tray.status.connected · " + selected.name);
  EXPECT_TRUE(tray.item("_status")->disabled);
  EXPECT_NE(tray.item("disconnect"), nullptr);
  EXPECT_EQ(tray.item("mode_compat")->label, "tray.menu.mode_compat ✓");
  EXPECT_EQ(tray.item("mode_tun")->label, "tray.menu.mode_tun");
  EXPECT_EQ(tray.item("_proxy_http")->label, "HTTP  127.0.0.1:" + QString::number(port));
  EXPECT_EQ(tray.item("_proxy_socks")->label, "SOCKS5  127.0.0.1:" + QString::number(port));
  EXPECT_EQ(tray.item("restore_proxy"), nullptr);
  EXPECT_EQ(tray.tooltips.last(), "VoskVPN · tray.status.connected · " + selected.name);
  // The nodes by country, the selected one marked, its country the current one.
  const TrayMenuItem* country = tray.item("country_" + ServerNode::countryCode(selected));
  ASSERT_NE(country, nullptr);
  EXPECT_TRUE(country->label.endsWith(" [tray.menu.current]")) << country->label.toStdString();
  EXPECT_EQ(country->icon, "assets/icons/flags/" + ServerNode::countryCode(selected).toLower() + ".png");
  EXPECT_TRUE(tray.item("node_" + QString::number(selected.id))->label.startsWith("» " + selected.name));

  // Another program takes the system proxy over: the icon shows it and the menu offers it back.
  auto taken = PluginHarness::UsersSettings();
  taken.flags |= platform::kProxyTypeProxy;
  taken.proxy_server = u"10.0.0.1:3128";
  host->setLiveProxy(taken);
  host->nextMonitorCycle();
  ASSERT_TRUE(spin([&] { return vpn()->tampered(); }));
  pumpEvents();
  EXPECT_EQ(tray.icons.back(), TrayIconState::partial);
  settleTray();
  ASSERT_NE(tray.item("restore_proxy"), nullptr);
  tray.click(QStringLiteral("restore_proxy"));
  ASSERT_TRUE(spin([&] { return !vpn()->tampered(); }));
  pumpEvents();
  EXPECT_EQ(tray.icons.back(), TrayIconState::active);
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(port));
}

TEST_F(DesktopConnectedTest, AnotherNodeWhileConnectedReconnectsThroughIt) {
  connectThroughTheTray();
  auto* servers = ServiceRegistry::instance().find<ServerListController>();
  const qint64 before = servers->selectedNode()->id;
  const auto other = std::find_if(servers->nodes().begin(), servers->nodes().end(),
                                  [before](const ServerNode& n) { return n.id != before && n.isSealed(); });
  ASSERT_NE(other, servers->nodes().end());
  const qint64 pauseEnds = clock.monotonicMs() + DesktopController::kNodeSwitchPauseMs;
  tray.click("node_" + QString::number(other->id));
  // Disconnected first (the core stopped, the user's proxy back), then the short pause is armed.
  ASSERT_TRUE(spin([&] { return clock.hasTimerDueAt(pauseEnds); }));
  EXPECT_EQ(servers->selectedNode()->id, other->id);
  EXPECT_EQ(host->coreState(), "idle");
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  // The host's monitor tells of the stop; it settles a moment later.
  host->nextMonitorCycle();
  clock.advance(DesktopController::kNodeSwitchPauseMs - 1);
  pumpEvents();
  EXPECT_EQ(host->coreState(), "idle");
  // After the pause the connect waits for the stop to settle, then goes through the new node.
  for (int i = 0; i < 60 && host->coreState() == "idle"; ++i) {
    clock.advance(50);
    detail::spinUntil([&] { return host->coreState() != "idle"; }, 100);
  }
  ASSERT_TRUE(spin([&] { return host->coreState() == "started"; }));
  // The host's monitor reports the new connection as time goes on.
  for (int i = 0; i < 20 && vpn()->status() != VpnStatus::connected; ++i) {
    host->nextMonitorCycle();
    clock.advance(100);
    pumpEvents();
  }
  EXPECT_EQ(vpn()->status(), VpnStatus::connected) << vpn()->statusName().toStdString();
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(port));
}

TEST_F(DesktopConnectedTest, QuittingDisconnectsFirstThenTheWindowGoesAndTheProxyIsTheUsers) {
  connectThroughTheTray();
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(port));
  // The window's end is the host's: it stops the core and puts the proxy back.
  window.onDestroy = [this] { host->quitHost(); };
  tray.click(QStringLiteral("quit"));
  ASSERT_TRUE(spin([&] { return window.destroys == 1; }));
  EXPECT_EQ(host->coreState(), "idle");
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  // One quit path: a second request does nothing more.
  runTask(desktop->quit({QStringLiteral("again")}));
  EXPECT_EQ(window.destroys, 1);
}

}  // namespace
}  // namespace vosk::test

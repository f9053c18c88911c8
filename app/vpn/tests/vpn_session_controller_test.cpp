// The session controller over a real bridge and the scriptable fake host: the status mirror
// with its drop handling, the connected-time counter and its stored start, the mode setters and
// the guarded connect entry.
#include <gtest/gtest.h>

#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_ports.h"
#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_session_hooks.h"

namespace vosk::test {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

class RecordingHooks : public VpnSessionHooks {
 public:
  QCoro::Task<std::optional<PreparedConnect>> prepareConnect(VpnSessionController&) override {
    ++prepares;
    if (throwInPrepare) throw std::runtime_error("node list broken");
    if (abort) co_return std::nullopt;
    co_return PreparedConnect{makeRequest(mode, 2081), StackPlan{CoreStack::v4, false}};
  }
  std::optional<StackPlan> selectedNodePlan() override { return StackPlan{CoreStack::v6, true}; }
  bool answerTunFailure(const TunFailure& failure) override {
    failures << enumValueName(failure.kind);
    return answerFailures;
  }
  void optimizedNodeFailover() override { ++failovers; }
  void report(const QString& result, const std::optional<QString>& reason) override {
    reports << result + QLatin1Char('|') + reason.value_or(QStringLiteral("-"));
  }
  void startFirewallProbe() override { ++probes; }
  void reconnectForModeChange() override { ++reconnects; }
  void planCheck() override { ++planChecks; }
  void afterDisconnect() override { ++afterDisconnects; }

  TunnelMode mode = TunnelMode::tun;
  bool throwInPrepare = false;
  bool abort = false;
  bool answerFailures = false;
  int prepares = 0, failovers = 0, probes = 0, reconnects = 0, planChecks = 0, afterDisconnects = 0;
  QStringList failures, reports;
};

class SessionControllerTest : public ::testing::Test, protected FakeHostScene {
 protected:
  SessionControllerTest() {
    VpnBridge::forgetSetup();
    UiHost::setInstance(&ui_);
    storage_ = runTask(LocalStorage::open(dirs_.support()));
  }
  ~SessionControllerTest() override {
    ServiceRegistry::instance().remove<VpnSessionController>();
    if (controller_) controller_->shutdown();
    controller_.reset();
    pumpEvents();
    UiHost::setInstance(nullptr);
    VpnBridge::forgetSetup();
  }

  VpnSessionController& make() {
    VpnSessionController::Dependencies deps;
    deps.storage = storage_.get();
    deps.messenger = channels_.app();
    deps.clock = &clock_;
    deps.hooks = hooks_;
    deps.isForeground = [this] { return foreground_; };
    controller_ = std::make_unique<VpnSessionController>(std::move(deps));
    controller_->start();
    ServiceRegistry::instance().putExternal(controller_.get());
    pumpEvents();
    return *controller_;
  }
  // A connect through the guarded entry up to the host's connected report.
  void connect() {
    TaskProbe<void> attempt(controller_->connectGuarded());
    toStartCall();
    host_.reply("start");
    host_.sendStatus("connected");
    ASSERT_TRUE(waitFor([&] { return attempt.done() && controller_->status() == VpnStatus::connected; }));
  }
  // The flow's stored-key removal completes with its file write; the bridge then calls the host.
  static bool waitFor(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }
  void toStartCall() {
    ASSERT_TRUE(waitFor([&] { return host_.pending("setup") + host_.pending("start") > 0; }));
    host_.reply("setup");
    ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  }
  std::optional<qint64> storedConnectedAt() {
    auto value = storage_->read(QStringLiteral("vpn.connected_at"), LocalStorage::Type::Int);
    if (!value) return std::nullopt;
    return value->get<qint64>();
  }

  std::unique_ptr<LocalStorage> storage_;
  std::shared_ptr<RecordingHooks> hooks_ = std::make_shared<RecordingHooks>();
  std::unique_ptr<VpnSessionController> controller_;
  bool foreground_ = true;
};

TEST_F(SessionControllerTest, AConnectIsMirroredCountedAndStored) {
  auto& c = make();
  connect();
  EXPECT_EQ(c.connectedAt(), clock_.nowMs());
  EXPECT_EQ(storedConnectedAt(), clock_.nowMs());
  EXPECT_EQ(c.activeMixedPort(), 2081);
  EXPECT_EQ(c.currentPlan(), (StackPlan{CoreStack::v4, false}));
  EXPECT_EQ(hooks_->reports, QStringList{"connected|-"});
  EXPECT_EQ(hooks_->probes, 1);
  EXPECT_TRUE(VpnSessionController::isConnected());
  clock_.advance(5'000);
  EXPECT_EQ(c.connectedSeconds(), 5);

  host_.sendTraffic(vosk::testing::Map({{"down", EncodableValue(int32_t{300})}, {"downSpeed", EncodableValue(int32_t{0})}}));
  pumpEvents();
  EXPECT_EQ(c.traffic(), (TrafficStats{300, 0}));

  // The user's disconnect is no drop.
  TaskProbe<void> off(c.toggle());
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_TRUE(off.done());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(c.connectedSeconds(), 0);
  EXPECT_EQ(c.connectedAt(), std::nullopt);
  EXPECT_EQ(c.currentPlan(), std::nullopt);
  EXPECT_EQ(storedConnectedAt(), std::nullopt);
  EXPECT_EQ(hooks_->reports, QStringList{"connected|-"});
  EXPECT_TRUE(ui_.toastTexts().isEmpty());
  EXPECT_EQ(hooks_->afterDisconnects, 1);
  clock_.advance(3'000);
  EXPECT_EQ(c.connectedSeconds(), 0) << "the ticker stopped";
}

TEST_F(SessionControllerTest, AConnectionTheHostDropsIsToldAndReported) {
  for (bool foreground : {true, false}) {
    foreground_ = foreground;
    hooks_->reports.clear();
    ui_.toasts.clear();
    if (!controller_) make();
    connect();
    host_.sendStatus("error", "tun device lost");
    pumpEvents();
    EXPECT_EQ(controller_->status(), VpnStatus::error);
    EXPECT_EQ(hooks_->reports, (QStringList{"connected|-", "session_drop|tun device lost"}));
    EXPECT_EQ(ui_.toastTexts(), foreground ? QStringList{"notify.vpn.dropped.body"} : QStringList{});
    host_.sendStatus("stopped");
    pumpEvents();
    EXPECT_EQ(controller_->status(), VpnStatus::disconnected);
    EXPECT_EQ(hooks_->reports.size(), 2) << "one drop, one report";
  }
}

TEST_F(SessionControllerTest, FailedAttemptsReportOnlyWhatNoFailureAnswered) {
  auto& c = make();
  hooks_->answerFailures = true;
  TaskProbe<void> first(c.connectGuarded());
  toStartCall();
  host_.fail("start", "StartFailed", "FwpmFilterAdd0 denied");
  clock_.advance(800);
  EXPECT_EQ(hooks_->failures, QStringList{"wfpFilterBlocked"});
  EXPECT_TRUE(hooks_->reports.isEmpty()) << hooks_->reports.join(',').toStdString();
  EXPECT_EQ(hooks_->failovers, 0);

  // The next failed attempt has no failure event: a status drop with the bridge's last error.
  host_.autoReply("prepare", EncodableValue(false));
  TaskProbe<void> second(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return c.status() == VpnStatus::error; }));
  clock_.advance(800);
  ASSERT_TRUE(waitFor([&] { return !hooks_->reports.isEmpty(); }));
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(hooks_->reports, QStringList{"status_drop|prepare declined"});
  EXPECT_EQ(hooks_->failovers, 1);
}

TEST_F(SessionControllerTest, APowerResumeIsNoDrop) {
  make();
  connect();
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  EXPECT_EQ(controller_->status(), VpnStatus::disconnected);
  clock_.advance(500);
  host_.reply("start");
  host_.sendStatus("connected");
  pumpEvents();
  EXPECT_EQ(controller_->status(), VpnStatus::connected);
  EXPECT_TRUE(ui_.toastTexts().isEmpty());
  EXPECT_EQ(hooks_->reports, (QStringList{"connected|-", "connected|-"}));
}

TEST_F(SessionControllerTest, TheStoredStartOfAConnectionSurvivesWithinEightDays) {
  struct Case {
    qint64 ageMs;
    bool kept;
  };
  for (const Case& c : {Case{2 * kDayMs, true}, Case{8 * kDayMs - 1000, true}, Case{8 * kDayMs, false},
                        Case{9 * kDayMs, false}, Case{-60'000, false}}) {
    const qint64 stored = clock_.nowMs() - c.ageMs;
    runTask(storage_->write(QStringLiteral("vpn.connected_at"), stored));
    if (!controller_) make();
    // The host reports a connection that outlived the application.
    host_.sendStatus("connected");
    pumpEvents();
    ASSERT_EQ(controller_->status(), VpnStatus::connected);
    if (c.kept) {
      EXPECT_EQ(controller_->connectedAt(), stored) << c.ageMs;
      EXPECT_EQ(controller_->connectedSeconds(), c.ageMs / 1000);
      EXPECT_EQ(controller_->currentPlan(), (StackPlan{CoreStack::v6, true})) << "the selected node's plan";
      EXPECT_EQ(storedConnectedAt(), stored);
    } else {
      EXPECT_EQ(controller_->connectedAt(), clock_.nowMs()) << c.ageMs;
      EXPECT_EQ(storedConnectedAt(), clock_.nowMs()) << c.ageMs;
    }
    host_.sendStatus("stopped");
    pumpEvents();
    ASSERT_EQ(controller_->status(), VpnStatus::disconnected);
  }
  // A stored value that is not a number counts as absent.
  runTask(storage_->write(QStringLiteral("vpn.connected_at"), QStringLiteral("yesterday")));
  host_.sendStatus("connected");
  pumpEvents();
  EXPECT_EQ(controller_->connectedAt(), clock_.nowMs());
}

TEST_F(SessionControllerTest, ModesLoadFromStorageAndChangeOnlyOnADifferentValue) {
  runTask(storage_->write(QStringLiteral("tunnel_mode"), QStringLiteral("system_proxy")));
  runTask(storage_->write(QStringLiteral("routing_mode"), QStringLiteral("global")));
  auto& c = make();
  EXPECT_EQ(c.tunnelMode(), TunnelMode::systemProxy);
  EXPECT_EQ(c.routingMode(), RoutingMode::smart) << "only \"proxy\" is global routing";

  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  runTask(c.setTunnelMode(TunnelMode::tun));
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), "tun");
  runTask(c.setRoutingMode(RoutingMode::proxy));
  EXPECT_EQ(storage_->readString(QStringLiteral("routing_mode")), "proxy");
  EXPECT_EQ(hooks_->reconnects, 0) << "disconnected: stored only";

  connect();
  runTask(c.setTunnelMode(TunnelMode::tun));
  EXPECT_EQ(hooks_->reconnects, 0);
  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), "system_proxy");
  runTask(c.setRoutingMode(RoutingMode::smart));
  EXPECT_EQ(hooks_->reconnects, 2);
}

TEST_F(SessionControllerTest, TheGuardedConnectTurnsErrorsIntoTheFailureDisplay) {
  auto& c = make();
  hooks_->throwInPrepare = true;
  TaskProbe<void> failing(c.connectGuarded());
  pumpEvents();
  EXPECT_EQ(c.status(), VpnStatus::error);
  EXPECT_EQ(ui_.toastTexts(), QStringList{"error.internal"});
  EXPECT_EQ(hooks_->reports, QStringList{"exception|node list broken"});
  clock_.advance(800);
  EXPECT_TRUE(failing.done());
  EXPECT_FALSE(failing.failed());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);

  hooks_->throwInPrepare = false;
  hooks_->abort = true;
  TaskProbe<void> aborted(c.connectGuarded());
  pumpEvents();
  EXPECT_TRUE(aborted.done());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(hooks_->reports.size(), 1) << "an abort reports nothing here";
  EXPECT_EQ(host_.count("setup"), 0) << "the bridge was never asked";
}

TEST_F(SessionControllerTest, ToggleFollowsTheStatus) {
  auto& c = make();
  hooks_->abort = true;
  runTask(c.toggle());
  EXPECT_EQ(hooks_->prepares, 1) << "disconnected: connect";
  hooks_->abort = false;
  connect();
  TaskProbe<void> off(c.toggle());
  pumpEvents();
  EXPECT_EQ(c.status(), VpnStatus::disconnecting);
  runTask(c.toggle());
  EXPECT_EQ(hooks_->prepares, 2) << "disconnecting: nothing";
  EXPECT_EQ(host_.count("stop"), 1);

  // disconnectIfActive acts only on a connected or connecting controller.
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  runTask(VpnSessionController::disconnectIfActive());
  EXPECT_EQ(host_.count("stop"), 1);
  connect();
  runTask(VpnSessionController::disconnectIfActive());
  EXPECT_EQ(host_.count("stop"), 2);
  // The sign-out sweep's port does the same.
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  runTask(c.disconnectPort().disconnectIfActive());
  EXPECT_EQ(host_.count("stop"), 2);
  connect();
  runTask(c.disconnectPort().disconnectIfActive());
  EXPECT_EQ(host_.count("stop"), 3);
  ServiceRegistry::instance().remove<VpnSessionController>();
  runTask(VpnSessionController::disconnectIfActive());  // none registered: nothing
  EXPECT_EQ(host_.count("stop"), 3);
}

TEST_F(SessionControllerTest, TamperFollowsTheBridgeAndEndsWithTheConnection) {
  auto& c = make();
  connect();
  host_.sendStatus("connected", "compat-tamper:proxy changed");
  pumpEvents();
  EXPECT_TRUE(c.tampered());
  runTask(c.bridge().restoreProxy());
  pumpEvents();
  EXPECT_FALSE(c.tampered());
  runTask(c.bridge().clearProxy());
  pumpEvents();
  EXPECT_TRUE(c.tampered());
  runTask(c.disconnect());
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_FALSE(c.tampered());
}

}  // namespace
}  // namespace vosk::test

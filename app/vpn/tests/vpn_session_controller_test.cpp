// The session controller over a real bridge and the scriptable fake host: the status mirror
// with its drop handling, the connected-time counter and its stored start, the mode setters and
// the guarded connect entry.
#include <gtest/gtest.h>

#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_ports.h"
#include "app/service/data/connection_reporter.h"
#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "app/vpn/tests/vpn_test_reporters.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_session_hooks.h"
#include "app/vpn/vpn_settings.h"

namespace vosk::test {
namespace {

// One day is 86,400,000 ms, the unit in which the stored-start test states its ages.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Takes the place of the connect flow and the reactions: it counts what the controller asks for
// and answers from its fields without acting. A reconnect or failover is therefore visible as a
// count, and no second connection follows from it. Untouched, it prepares a tun connect, has node
// 42 selected and leaves failures unanswered.
class RecordingHooks : public VpnSessionHooks {
 public:
  QCoro::Task<std::optional<PreparedConnect>> prepareConnect(VpnSessionController&) override {
    ++prepares;
    // The count is raised first, so a throwing or aborted preparation is counted too. As the
    // function is a coroutine, the error surfaces where the controller awaits the task.
    if (throwInPrepare) throw std::runtime_error("node list broken");
    // An empty result ends the attempt before the bridge is involved; the host then sees no
    // "setup" call.
    if (abort) co_return std::nullopt;
    co_return PreparedConnect{makeRequest(mode, 2081), StackPlan{CoreStack::v4, false}};
  }
  // Differs from the plan in prepareConnect(), so currentPlan() shows its source: {v4, false}
  // comes from an attempt, {v6, true} from a connection the controller found already running.
  std::optional<StackPlan> selectedNodePlan() override { return StackPlan{CoreStack::v6, true}; }
  std::optional<qint64> selectedNodeId() override { return selectedId; }
  bool answerTunFailure(const TunFailure& failure) override {
    failures << enumValueName(failure.kind);
    // True tells the controller that the failure has been dealt with; it then sends no report of
    // its own and starts no failover.
    return answerFailures;
  }
  void optimizedNodeFailover() override { ++failovers; }
  void startFirewallProbe() override { ++probes; }
  void reconnectForModeChange() override { ++reconnects; }
  void planCheck() override { ++planChecks; }
  void afterDisconnect() override { ++afterDisconnects; }

  TunnelMode mode = TunnelMode::tun;
  bool throwInPrepare = false;
  bool abort = false;
  bool answerFailures = false;
  std::optional<qint64> selectedId = 42;
  int prepares = 0, failovers = 0, probes = 0, reconnects = 0, planChecks = 0, afterDisconnects = 0;
  QStringList failures;
};

// Runs the controller with recorded hooks in place of the real reactions. Unlike ReactionFixture
// it does not answer "setup" automatically, so tests can check whether the bridge was asked at
// all.
class SessionControllerTest : public ::testing::Test, protected FakeHostScene {
 protected:
  SessionControllerTest() {
    // The setup state is static and would carry over from an earlier test, whose host is gone; the
    // first connect here has to ask for "setup" again.
    VpnBridge::forgetSetup();
    UiHost::setInstance(&ui_);
    storage_ = runTask(LocalStorage::open(dirs_.support()));
    ServiceRegistry::instance().putExternal<ConnectionReporter>(&reporter_);
    ServiceRegistry::instance().putExternal<DiagnosticsService>(&diagnostics_);
  }
  ~SessionControllerTest() override {
    // Entries leave the registry first because it holds plain pointers to the controller destroyed
    // below and to members of this fixture.
    ServiceRegistry::instance().remove<VpnSessionController>();
    ServiceRegistry::instance().remove<ConnectionReporter>();
    ServiceRegistry::instance().remove<DiagnosticsService>();
    if (controller_) controller_->shutdown();
    controller_.reset();
    // Delivers what the shutdown left queued while storage and the fake host still exist.
    pumpEvents();
    UiHost::setInstance(nullptr);
    VpnBridge::forgetSetup();
  }

  // Without settings the reports carry the region "global". Values the controller should load at
  // start must be in storage before this call. Registration is what lets the static isConnected()
  // and disconnectIfActive() find the controller.
  VpnSessionController& make(VpnSettings* settings = nullptr) {
    VpnSessionController::Dependencies deps;
    deps.storage = storage_.get();
    deps.settings = settings;
    deps.messenger = channels_.app();
    deps.clock = &clock_;
    deps.hooks = hooks_;
    // Read at each call, so a test can change foreground_ after the controller was made.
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
    // The finished task and the mirrored status are separate results, and both are awaited. A
    // failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_TRUE(waitFor([&] { return attempt.done() && controller_->status() == VpnStatus::connected; }));
  }
  // The flow's stored-key removal completes with its file write; the bridge then calls the host.
  static bool waitFor(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }
  void toStartCall() {
    // The host is asked for "setup" on the first connect and not again on later ones, which go
    // straight to "start". Waiting for either call covers both, and the reply below then has
    // nothing to answer.
    ASSERT_TRUE(waitFor([&] { return host_.pending("setup") + host_.pending("start") > 0; }));
    host_.reply("setup");
    ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  }
  // Reads storage directly, so a test can compare the persisted start with the controller's
  // connectedAt().
  std::optional<qint64> storedConnectedAt() {
    auto value = storage_->read(QStringLiteral("vpn.connected_at"), LocalStorage::Type::Int);
    if (!value) return std::nullopt;
    return value->get<qint64>();
  }

  std::unique_ptr<LocalStorage> storage_;
  std::shared_ptr<RecordingHooks> hooks_ = std::make_shared<RecordingHooks>();
  RecordingReporter reporter_;
  RecordingDiagnostics diagnostics_;
  std::unique_ptr<VpnSessionController> controller_;
  bool foreground_ = true;
};

TEST_F(SessionControllerTest, AConnectIsMirroredCountedAndStored) {
  auto& c = make();
  connect();
  // The fake clock moves only when advanced, so the times can be compared exactly.
  EXPECT_EQ(c.connectedAt(), clock_.nowMs());
  EXPECT_EQ(storedConnectedAt(), clock_.nowMs());
  EXPECT_EQ(c.activeMixedPort(), 2081);
  EXPECT_EQ(c.currentPlan(), (StackPlan{CoreStack::v4, false}));
  // Each entry is the result and its reason, with "-" for no reason.
  EXPECT_EQ(reporter_.reports, QStringList{"connected|-"});
  EXPECT_EQ(hooks_->probes, 1);
  EXPECT_TRUE(VpnSessionController::isConnected());
  clock_.advance(5'000);
  EXPECT_EQ(c.connectedSeconds(), 5);

  host_.sendTraffic(vosk::testing::Map({{"down", EncodableValue(int32_t{300})}, {"downSpeed", EncodableValue(int32_t{0})}}));
  pumpEvents();
  EXPECT_EQ(c.traffic(), (TrafficStats{300, 0}));

  // The user's disconnect is no drop.
  TaskProbe<void> off(c.toggle());
  // The list of reports checked below must still hold the one "connected" entry: a stop that the
  // user asked for adds no "session_drop".
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_TRUE(off.done());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(c.connectedSeconds(), 0);
  EXPECT_EQ(c.connectedAt(), std::nullopt);
  EXPECT_EQ(c.currentPlan(), std::nullopt);
  EXPECT_EQ(storedConnectedAt(), std::nullopt);
  EXPECT_EQ(reporter_.reports, QStringList{"connected|-"});
  EXPECT_TRUE(ui_.toastTexts().isEmpty());
  EXPECT_EQ(hooks_->afterDisconnects, 1);
  clock_.advance(3'000);
  EXPECT_EQ(c.connectedSeconds(), 0) << "the ticker stopped";
}

// Both rounds use one controller. The drop is reported either way; the toast appears only in the
// foreground.
TEST_F(SessionControllerTest, AConnectionTheHostDropsIsToldAndReported) {
  for (bool foreground : {true, false}) {
    foreground_ = foreground;
    reporter_.reports.clear();
    ui_.toasts.clear();
    if (!controller_) make();
    connect();
    host_.sendStatus("error", "tun device lost");
    pumpEvents();
    EXPECT_EQ(controller_->status(), VpnStatus::error);
    EXPECT_EQ(reporter_.reports, (QStringList{"connected|-", "session_drop|tun device lost"}));
    EXPECT_EQ(ui_.toastTexts(), foreground ? QStringList{"notify.vpn.dropped.body"} : QStringList{});
    // The host follows its error with "stopped". That second status must not count as another
    // drop, and it brings the controller back to disconnected, where the next round's connect
    // begins.
    host_.sendStatus("stopped");
    pumpEvents();
    EXPECT_EQ(controller_->status(), VpnStatus::disconnected);
    EXPECT_EQ(reporter_.reports.size(), 2) << "one drop, one report";
  }
}

TEST_F(SessionControllerTest, FailedAttemptsReportOnlyWhatNoFailureAnswered) {
  auto& c = make();
  hooks_->answerFailures = true;
  TaskProbe<void> first(c.connectGuarded());
  toStartCall();
  host_.fail("start", "StartFailed", "FwpmFilterAdd0 denied");
  // A failed attempt shows the error status for 800 ms on the fake clock and then returns to
  // disconnected, from which the second attempt starts.
  clock_.advance(800);
  EXPECT_EQ(hooks_->failures, QStringList{"wfpFilterBlocked"});
  EXPECT_TRUE(reporter_.reports.isEmpty()) << reporter_.reports.join(',').toStdString();
  EXPECT_EQ(hooks_->failovers, 0);

  // The next failed attempt has no failure event: a status drop with the bridge's last error.
  host_.autoReply("prepare", EncodableValue(false));
  // "setup" was answered during the first attempt and "prepare" is now declined automatically, so
  // this attempt ends without a "start" call and toStartCall() would wait in vain.
  TaskProbe<void> second(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return c.status() == VpnStatus::error; }));
  clock_.advance(800);
  ASSERT_TRUE(waitFor([&] { return !reporter_.reports.isEmpty(); }));
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(reporter_.reports, QStringList{"status_drop|prepare declined"});
  // The count was 0 after the answered failure, so this one failover belongs to the unanswered
  // attempt.
  EXPECT_EQ(hooks_->failovers, 1);
}

TEST_F(SessionControllerTest, APowerResumeIsNoDrop) {
  make();
  connect();
  // The "power-resume:" prefix of the message sets this stop apart from a drop, which would add a
  // "session_drop" report and a toast.
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  EXPECT_EQ(controller_->status(), VpnStatus::disconnected);
  clock_.advance(500);
  // No connectGuarded() comes before this reply: the "start" call is made without the user once
  // 500 ms have passed.
  host_.reply("start");
  host_.sendStatus("connected");
  pumpEvents();
  EXPECT_EQ(controller_->status(), VpnStatus::connected);
  EXPECT_TRUE(ui_.toastTexts().isEmpty());
  EXPECT_EQ(reporter_.reports, (QStringList{"connected|-", "connected|-"}));
}

TEST_F(SessionControllerTest, TheStoredStartOfAConnectionSurvivesWithinEightDays) {
  struct Case {
    qint64 ageMs;
    bool kept;
  };
  // The eight-day limit is exclusive: one second less is kept, exactly eight days is discarded.
  // The age of -60,000 ms is a start one minute in the future, as after a clock set back, and is
  // discarded as well.
  for (const Case& c : {Case{2 * kDayMs, true}, Case{8 * kDayMs - 1000, true}, Case{8 * kDayMs, false},
                        Case{9 * kDayMs, false}, Case{-60'000, false}}) {
    const qint64 stored = clock_.nowMs() - c.ageMs;
    // One controller serves all rounds, so the stored start has to be read again at each connected
    // report and not once at start-up.
    runTask(storage_->write(QStringLiteral("vpn.connected_at"), stored));
    if (!controller_) make();
    // The host reports a connection that outlived the application.
    host_.sendStatus("connected");
    pumpEvents();
    ASSERT_EQ(controller_->status(), VpnStatus::connected);
    if (c.kept) {
      EXPECT_EQ(controller_->connectedAt(), stored) << c.ageMs;
      // For the first case 172,800,000 ms gives 172,800 seconds, counted from the stored start and
      // not from the report.
      EXPECT_EQ(controller_->connectedSeconds(), c.ageMs / 1000);
      EXPECT_EQ(controller_->currentPlan(), (StackPlan{CoreStack::v6, true})) << "the selected node's plan";
      EXPECT_EQ(storedConnectedAt(), stored);
    } else {
      // A discarded start is replaced by the present time, in storage too, so the next launch does
      // not meet the old value again.
      EXPECT_EQ(controller_->connectedAt(), clock_.nowMs()) << c.ageMs;
      EXPECT_EQ(storedConnectedAt(), clock_.nowMs()) << c.ageMs;
    }
    host_.sendStatus("stopped");
    pumpEvents();
    ASSERT_EQ(controller_->status(), VpnStatus::disconnected);
  }
  // A stored value that is not a number counts as absent.
  runTask(storage_->write(QStringLiteral("vpn.connected_at"), QStringLiteral("yesterday")));
  // The text from storage must neither fail the connection nor become a time; the count starts at
  // the present.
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
  // This is a real change, but without a connection there is nothing to renew: the value is stored
  // and the reconnect count stays 0.
  runTask(c.setTunnelMode(TunnelMode::tun));
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), "tun");
  runTask(c.setRoutingMode(RoutingMode::proxy));
  EXPECT_EQ(storage_->readString(QStringLiteral("routing_mode")), "proxy");
  EXPECT_EQ(hooks_->reconnects, 0) << "disconnected: stored only";

  connect();
  // tun is already the mode, so even while connected this asks for no reconnect.
  runTask(c.setTunnelMode(TunnelMode::tun));
  EXPECT_EQ(hooks_->reconnects, 0);
  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), "system_proxy");
  runTask(c.setRoutingMode(RoutingMode::smart));
  // One for the change from tun to systemProxy and one for proxy to smart.
  EXPECT_EQ(hooks_->reconnects, 2);
}

// An error from the flow is turned into status, toast and report inside connectGuarded(); its
// caller sees a task that completes normally.
TEST_F(SessionControllerTest, TheGuardedConnectTurnsErrorsIntoTheFailureDisplay) {
  auto& c = make();
  hooks_->throwInPrepare = true;
  TaskProbe<void> failing(c.connectGuarded());
  pumpEvents();
  EXPECT_EQ(c.status(), VpnStatus::error);
  EXPECT_EQ(ui_.toastTexts(), QStringList{"error.internal"});
  EXPECT_EQ(reporter_.reports, QStringList{"exception|node list broken"});
  // The task spans the error display, so it is checked after these 800 ms, when the status has
  // gone back to disconnected.
  clock_.advance(800);
  EXPECT_TRUE(failing.done());
  EXPECT_FALSE(failing.failed());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);

  hooks_->throwInPrepare = false;
  // An abort differs from an error: it ends at once, with no error status, toast or report.
  hooks_->abort = true;
  TaskProbe<void> aborted(c.connectGuarded());
  pumpEvents();
  EXPECT_TRUE(aborted.done());
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_EQ(reporter_.reports.size(), 1) << "an abort reports nothing here";
  EXPECT_EQ(host_.count("setup"), 0) << "the bridge was never asked";
}

TEST_F(SessionControllerTest, ToggleFollowsTheStatus) {
  auto& c = make();
  hooks_->abort = true;
  runTask(c.toggle());
  EXPECT_EQ(hooks_->prepares, 1) << "disconnected: connect";
  hooks_->abort = false;
  connect();
  // The probe keeps the disconnect running while the host has not yet confirmed the stop, which
  // holds the controller in disconnecting for the next toggle.
  TaskProbe<void> off(c.toggle());
  pumpEvents();
  EXPECT_EQ(c.status(), VpnStatus::disconnecting);
  runTask(c.toggle());
  // One preparation came from the aborted toggle and one from connect(); the toggle during
  // disconnecting adds none.
  EXPECT_EQ(hooks_->prepares, 2) << "disconnecting: nothing";
  EXPECT_EQ(host_.count("stop"), 1);

  // disconnectIfActive acts only on a connected or connecting controller.
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  // Already disconnected, so the stop count stays at 1; after the next connect the same call
  // raises it to 2.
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
  // controller_ still exists, but the static call looks in the registry and has nothing to act on
  // once the entry is gone.
  ServiceRegistry::instance().remove<VpnSessionController>();
  runTask(VpnSessionController::disconnectIfActive());  // none registered: nothing
  EXPECT_EQ(host_.count("stop"), 3);
}

// The flag is set by the host's message or by clearing the proxy, and is reset by restoring the
// proxy or by the end of the connection.
TEST_F(SessionControllerTest, TamperFollowsTheBridgeAndEndsWithTheConnection) {
  auto& c = make();
  connect();
  // The status itself stays connected; the "compat-tamper:" prefix of the message carries the
  // news.
  host_.sendStatus("connected", "compat-tamper:proxy changed");
  pumpEvents();
  EXPECT_TRUE(c.tampered());
  runTask(c.bridge().restoreProxy());
  pumpEvents();
  EXPECT_FALSE(c.tampered());
  runTask(c.bridge().clearProxy());
  pumpEvents();
  EXPECT_TRUE(c.tampered());
  // The flag is set at this point, so the last check shows that the disconnect itself resets it.
  runTask(c.disconnect());
  clock_.advance(600);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_FALSE(c.tampered());
}


// One line per connection report: its values in the order of the request body.
QString describe(const ConnectionReporter::Report& r) {
  // Only a missing value becomes "-". An empty one stays empty, which keeps "reason=" and
  // "reason=-" apart in the expected lines.
  auto opt = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); };
  // The arg() overload with several strings fills the places in one pass, so a percent sign inside
  // a reason is not taken for another place.
  return QStringLiteral("%1 server=%2 %3/%4/%5 stack=%6 reason=%7")
      .arg(r.result, r.serverId ? QString::number(*r.serverId) : QStringLiteral("-"), r.routing, r.tunnel, r.region,
           opt(r.stack), opt(r.reason));
}

// Keeps the order of the container, which the expected lines rely on: elapsed_ms, tunnel,
// server_id is not alphabetical.
QString describe(const DiagnosticsService::Extras& extras) {
  QStringList parts;
  for (const auto& [key, value] : extras) parts << key + QLatin1Char('=') + value;
  return parts.join(QLatin1Char(' '));
}

TEST_F(SessionControllerTest, EveryResultReachesTheProviderWithTheControllerState) {
  VpnSettings settings(*storage_);
  // The region is written before make(), and the same settings object is handed to the controller;
  // the reports then say "cn".
  runTask(settings.setRegionUnlessLocked(CoreRegion::cn));
  auto& c = make(&settings);
  runTask(c.setRoutingMode(RoutingMode::proxy));
  // The prepared request has to name the same tunnel mode that is set on the controller in the
  // next line.
  hooks_->mode = TunnelMode::systemProxy;
  runTask(c.setTunnelMode(TunnelMode::systemProxy));

  // Connected: the connection report only, with the attempt's plan.
  connect();
  ASSERT_EQ(reporter_.sent.size(), 1u);
  EXPECT_EQ(describe(reporter_.sent[0]), "connected server=42 proxy/systemProxy/cn stack=v4 reason=-");
  EXPECT_TRUE(diagnostics_.calls.empty()) << "a success sends no failure log";

  // A drop 1.5 s into the attempt: both reports, the failure log with the elapsed time.
  clock_.advance(1'500);
  // Set before the drop, because the failure log asks the host for its lines once the drop
  // arrives. The middle two parts of the address are masked on the way.
  host_.logs = "core: read tcp 198.51.100.23:443: connection reset by peer";
  host_.sendStatus("error", "tun device lost");
  ASSERT_TRUE(waitFor([&] { return diagnostics_.calls.size() == 1; }));
  EXPECT_EQ(describe(reporter_.sent[1]), "session_drop server=42 proxy/systemProxy/cn stack=v4 reason=tun device lost");
  const auto& drop = diagnostics_.calls[0];
  EXPECT_EQ(drop.trigger, "session_drop");
  EXPECT_EQ(drop.reason, "tun device lost");
  EXPECT_EQ(drop.kind, std::nullopt);
  EXPECT_EQ(describe(drop.extras), "elapsed_ms=1500 tunnel=systemProxy server_id=42");
  EXPECT_EQ(drop.coreLogs, "core: read tcp 198.*.*.23:443: connection reset by peer");
  host_.sendStatus("stopped");
  pumpEvents();

  // The reports the connect flow and the failure answers send, with no plan any more and no
  // node selected.
  hooks_->selectedId.reset();
  struct Case {
    std::function<void()> send;
    QString report, trigger, reason, kind;
  };
  // Each case holds the call, the expected connection report, and the trigger, reason and kind of
  // the failure log. In the last three, "-" stands for no value.
  const std::vector<Case> cases = {
      {[&] { c.reportResult("no_server"); }, "no_server server=- proxy/systemProxy/cn stack=- reason=-", "no_server", "-", "-"},
      {[&] { c.reportResult("config_refresh_failed", QStringLiteral("HTTP 503")); },
       "config_refresh_failed server=- proxy/systemProxy/cn stack=- reason=HTTP 503", "config_refresh_failed", "HTTP 503", "-"},
      {[&] { c.reportTunFailure({TunFailureKind::wfpFilterBlocked, QStringLiteral("FwpmFilterAdd0 denied"), false}); },
       "tun_failure server=- proxy/systemProxy/cn stack=- reason=FwpmFilterAdd0 denied", "tun_failure",
       "FwpmFilterAdd0 denied", "wfpFilterBlocked"},
      // Without a message the bridge's last error stands in.
      {[&] { c.reportTunFailure({TunFailureKind::wintunUnavailable, QString(), false}); },
       "tun_failure server=- proxy/systemProxy/cn stack=- reason=tun device lost", "tun_failure", "tun device lost",
       "wintunUnavailable"},
      // An empty reason goes to the provider as it is, to the failure log as none.
      {[&] { c.reportResult("status_drop", QString()); }, "status_drop server=- proxy/systemProxy/cn stack=- reason=",
       "status_drop", "-", "-"},
  };
  for (const Case& k : cases) {
    reporter_.sent.clear();
    diagnostics_.calls.clear();
    k.send();
    // The failure log needs the host's core lines first and so arrives later than the call; the
    // connection report is checked after it.
    ASSERT_TRUE(waitFor([&] { return diagnostics_.calls.size() == 1; })) << k.trigger.toStdString();
    ASSERT_EQ(reporter_.sent.size(), 1u) << k.trigger.toStdString();
    EXPECT_EQ(describe(reporter_.sent[0]), k.report);
    const auto& call = diagnostics_.calls[0];
    EXPECT_EQ(call.trigger, k.trigger);
    EXPECT_EQ(call.reason.value_or("-"), k.reason) << k.trigger.toStdString();
    EXPECT_EQ(call.kind.value_or("-"), k.kind) << k.trigger.toStdString();
    // The clock has not moved since the drop, so each case still reports 1,500 ms.
    EXPECT_EQ(describe(call.extras), "elapsed_ms=1500 tunnel=systemProxy") << k.trigger.toStdString();
  }
}

TEST_F(SessionControllerTest, AFailedAttemptAndAThrownFlowReportTheirResults) {
  auto& c = make();
  // A failed attempt that no failure answered: "status_drop" with the bridge's last error.
  host_.autoReply("prepare", EncodableValue(false));
  // The test answers "setup" by hand; "prepare" is then declined automatically and the attempt
  // fails without a "start" call.
  TaskProbe<void> declined(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return host_.pending("setup") > 0; }));
  host_.reply("setup");
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  EXPECT_EQ(diagnostics_.calls[0].trigger, "status_drop");
  EXPECT_EQ(diagnostics_.calls[0].reason, "prepare declined");
  // Routing, tunnel and region are the values of a controller with nothing stored and no settings.
  // The stack is v4 because prepareConnect() had already returned a plan when the host declined.
  EXPECT_EQ(describe(reporter_.sent.at(0)), "status_drop server=42 smart/tun/global stack=v4 reason=prepare declined");
  // Lets the error display end, so that the next attempt starts from disconnected.
  clock_.advance(800);

  // An error thrown by the flow: "exception" with its text.
  reporter_.sent.clear();
  diagnostics_.calls.clear();
  hooks_->throwInPrepare = true;
  TaskProbe<void> thrown(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  // The flow threw before it returned a plan, hence no stack; the plan of the declined attempt
  // must not show up here.
  EXPECT_EQ(describe(reporter_.sent.at(0)), "exception server=42 smart/tun/global stack=- reason=node list broken");
  EXPECT_EQ(diagnostics_.calls[0].reason, "node list broken");
  clock_.advance(800);
  EXPECT_TRUE(thrown.done());
}

TEST_F(SessionControllerTest, ALongReasonIsCutOnlyForTheConnectionReport) {
  auto& c = make();
  // 250 characters with the letter changing at 200, so the checks show both the length that is
  // kept and that it is the front part.
  const QString reason = QString(200, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
  c.reportResult("exception", reason);
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  EXPECT_EQ(reporter_.sent.at(0).reason, QString(200, QLatin1Char('a')));
  EXPECT_EQ(diagnostics_.calls[0].reason, reason) << "the diagnostics service cuts its own copy";
}

TEST_F(SessionControllerTest, TheCoreLinesOfAFailureLogAreMaskedAndCut) {
  auto& c = make();
  // Far more than the report keeps; the newest line carries an address and a host name.
  host_.logs = std::string(20'000, 'x') + "\ncore: dial 203.0.113.7:443 via edge.example.net: i/o timeout";
  c.reportResult("status_drop");
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  const QString ring = diagnostics_.calls[0].coreLogs;
  EXPECT_EQ(ring.size(), DiagnosticsService::kCoreRingChars);
  // The cut keeps the end, where the newest line is. The port stays readable, and the host name
  // keeps its first label.
  EXPECT_TRUE(ring.endsWith("core: dial 203.*.*.7:443 via edge.***: i/o timeout")) << ring.right(80).toStdString();
  // These are the middle parts of the address, searched for in the whole text and not just in its
  // last line.
  EXPECT_FALSE(ring.contains("0.113")) << "an address left the machine";

  // A core without lines gives none.
  diagnostics_.calls.clear();
  host_.logs.clear();
  c.reportResult("status_drop");
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  EXPECT_TRUE(diagnostics_.calls[0].coreLogs.isEmpty());
}

TEST_F(SessionControllerTest, ReportsNeedTheirServicesAndNeverFailTheCaller) {
  // A connection the application only mirrors, with no node selected: no "connected" report.
  hooks_->selectedId.reset();
  make();
  host_.sendStatus("connected");
  pumpEvents();
  ASSERT_EQ(controller_->status(), VpnStatus::connected);
  EXPECT_TRUE(reporter_.sent.empty());

  // A refused report stays inside the controller.
  reporter_.fail = true;
  controller_->reportResult("no_server");
  ASSERT_TRUE(waitFor([&] { return !diagnostics_.calls.empty(); }));
  EXPECT_EQ(reporter_.sent.size(), 1u);

  // Without the services both parts are no-ops.
  ServiceRegistry::instance().remove<ConnectionReporter>();
  ServiceRegistry::instance().remove<DiagnosticsService>();
  controller_->reportResult("no_server");
  controller_->reportConnection();
  pumpEvents();
  // Both counts are unchanged from before the services were removed, although two more reports
  // were requested.
  EXPECT_EQ(reporter_.sent.size(), 1u);
  EXPECT_EQ(diagnostics_.calls.size(), 1u);
}

}  // namespace
}  // namespace vosk::test

// The bridge against the scriptable fake host: every transition of the connection state, the
// watchdog's times, the failure kinds and the control notices, on a fake clock.
#include <gtest/gtest.h>

#include "app/foundation/app_settings.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "runner/core/tests/plugin_harness.h"

#include <nlohmann/json.hpp>

namespace vosk::test {
namespace {

using vosk::testing::IntAt;
using vosk::testing::StringAt;

// The connect is stepped by hand: the set-up arguments first, then the start arguments, then the
// start reply, and last the host's own status event. Two signals are kept apart here. The reply
// settles the attempt, but the state stays at connecting until the host reports "connected".
TEST_F(FakeHostBridgeTest, ConnectSendsTheUserSettingsAndFollowsTheHostToConnected) {
  auto attempt = startUntilStartCall(TunnelMode::systemProxy);
  const auto* setup = host_.last("setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(StringAt(setup->arguments, "baseDir"), dirs_.support().toStdString());
  EXPECT_NE(StringAt(setup->arguments, "tempDir"), "<absent>");

  const auto* start = host_.last("start");
  const auto& args = start->arguments;
  // The port travels twice, as the listen port inside the config JSON and as mixedPort in the user
  // settings. Both are checked against 2080, because the two copies have to agree.
  const auto config = nlohmann::json::parse(StringAt(args, "configJson"));
  EXPECT_EQ(config["inbounds"][0]["type"], "mixed");
  EXPECT_EQ(config["inbounds"][0]["listen_port"], 2080);
  EXPECT_EQ(config["outbounds"][0]["tag"], "proxy");
  const auto& settings = std::get<EncodableMap>(args).at(EncodableValue("userSettings"));
  EXPECT_EQ(IntAt(settings, "serverId"), 42);
  EXPECT_EQ(StringAt(settings, "name"), "Tokyo 1");
  EXPECT_EQ(StringAt(settings, "tunnelMode"), "systemProxy");
  EXPECT_EQ(IntAt(settings, "mixedPort"), 2080);
  EXPECT_EQ(StringAt(settings, "ipStack"), "dual");
  EXPECT_EQ(std::get<EncodableMap>(settings).at(EncodableValue("ipv6")), EncodableValue(true));
  EXPECT_EQ(StringAt(settings, "locale"), "") << "no application settings registered";

  EXPECT_FALSE(attempt->done()) << "the attempt settles with the start reply";
  host_.reply("start");
  pumpEvents();
  EXPECT_TRUE(attempt->done());
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
  host_.sendStatus("connected");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);
  // The same state again is emitted again.
  host_.sendStatus("connected");
  pumpEvents();
  // Two "connected" entries stand for two host events: the bridge passes a repeated state on
  // instead of filtering it out. The "connecting" entry comes from the start itself, as the host
  // sent no such event.
  EXPECT_EQ(statuses(), (QStringList{"connecting", "connected", "connected"}));
  // The watchdog is gone once connected.
  clock_.advance(120'000);
  // 120 s is well past the longest limit in the watchdog rows below (70 s), so a watchdog left
  // armed would show up here as a state change, a stop call or a toast.
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);
  EXPECT_EQ(host_.count("stop"), 0);
  EXPECT_TRUE(toastTexts().isEmpty());
}

// The registry gets a raw pointer to settings this test owns, so the entry is removed before the
// unique_ptr goes out of scope. The removal can come right after the start call, since the locale
// is already in the recorded arguments by then.
TEST_F(FakeHostBridgeTest, TheLocaleTravelsAsALanguageTag) {
  auto storage = runTask(LocalStorage::open(dirs_.support()));
  auto settings = std::make_unique<AppSettings>(*storage);
  settings->load();
  runTask(settings->setLocaleMode(LocaleMode::zhTW));
  ServiceRegistry::instance().putExternal(settings.get());
  auto attempt = startUntilStartCall();
  ServiceRegistry::instance().remove<AppSettings>();
  const auto& settingsSent = std::get<EncodableMap>(host_.last("start")->arguments).at(EncodableValue("userSettings"));
  EXPECT_EQ(StringAt(settingsSent, "locale"), "zh-TW");
}

TEST_F(FakeHostBridgeTest, TheSetupRunsOncePerProcessAndAgainAfterAFailure) {
  connect();
  bridge_->stop();
  pumpEvents();
  TaskProbe<void> second(bridge_->start(makeRequest()));
  pumpEvents();
  EXPECT_EQ(host_.count("setup"), 1);
  // No set-up reply is given after the second start, so a pending start call shows that this
  // attempt went straight past the set-up. The retry after a failed set-up is checked at the end
  // of ASetupFailureIsAnEngineFailureBeforeTheErrorState.
  EXPECT_EQ(host_.pending("start"), 1) << "an existing set-up is not repeated";
}

struct WatchdogCase {
  const char* name;
  TunnelMode mode;
  qint64 replyAtMs;     // -1: the start reply never comes
  bool logMoves;        // the core's log changes after the watchdog was armed
  bool noLogs;          // the host has no recent log at all
  // Counted from the start call, not from the reply: a reply at 10'000 with a timeout at 15'000
  // means the connect had 5 s left after the reply.
  qint64 timeoutAtMs;   // when the state drops to disconnected
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a test fails;
// without it the struct would be shown as raw bytes.
void PrintTo(const WatchdogCase& c, std::ostream* out) { *out << c.name; }

class BridgeWatchdog : public FakeHostBridgeTest, public ::testing::WithParamInterface<WatchdogCase> {};

// Each row advances to one millisecond before its limit, where nothing may have happened yet, and
// then over it. That pins the limit exactly, along with its effects: one stop call, one toast and
// the disconnected state.
TEST_P(BridgeWatchdog, EndsAConnectThatNeverArrives) {
  const auto& c = GetParam();
  // The log has to be emptied before the start, because the snapshot for the first check is taken
  // when the watchdog is armed. An empty log counts as no progress: that row ends at 40 s, like
  // the one whose log stands still.
  if (c.noLogs) host_.logs.clear();
  auto attempt = startUntilStartCall(c.mode);
  // Changed after the arming, so the first check sees a difference and grants more time. The log
  // then stays as it is, and the following check ends the attempt.
  if (c.logMoves) host_.logs = "core: starting\ncore: dialing";
  qint64 at = 0;
  if (c.replyAtMs >= 0) {
    clock_.advance(c.replyAtMs);
    at = c.replyAtMs;
    host_.reply("start");
    pumpEvents();
    // A reply re-arms the watchdog; the log read then is the snapshot the next check compares.
    if (c.logMoves) host_.logs += "\ncore: handshake";
  }
  // `at` is the time already spent before the reply. For a reply at 10 s with a moving log this
  // advances 45'000 - 10'000 - 1 = 34'999 ms, which leaves the clock at 44'999.
  clock_.advance(c.timeoutAtMs - at - 1);
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting) << c.name;
  EXPECT_EQ(host_.count("stop"), 0) << c.name;
  clock_.advance(1);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected) << c.name;
  EXPECT_EQ(host_.count("stop"), 1) << c.name;
  EXPECT_EQ(toastTexts(), QStringList{"vpn.connect.timeout"}) << c.name;
  EXPECT_EQ(statuses().last(), "disconnected");
  if (c.replyAtMs < 0) {
    host_.reply("start");  // the late reply of a timed-out attempt changes nothing
    pumpEvents();
  }
  EXPECT_TRUE(attempt->done());
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
}

// The rows add up from three figures: an unanswered start gets 40 s in tun mode and 30 s in
// system-proxy mode, a reply cuts the rest to 5 s, and a log that moved adds 30 s once (40 to 70,
// 30 to 60, 15 to 45). Tests are named by index because GoogleTest does not accept the spaces and
// commas of the row names.
INSTANTIATE_TEST_SUITE_P(
    Rows, BridgeWatchdog,
    ::testing::Values(WatchdogCase{"tun, no reply", TunnelMode::tun, -1, false, false, 40'000},
                      WatchdogCase{"tun, no reply, log moved", TunnelMode::tun, -1, true, false, 70'000},
                      WatchdogCase{"proxy, no reply", TunnelMode::systemProxy, -1, false, false, 30'000},
                      WatchdogCase{"proxy, no reply, log moved", TunnelMode::systemProxy, -1, true, false, 60'000},
                      WatchdogCase{"reply at 10 s", TunnelMode::tun, 10'000, false, false, 15'000},
                      WatchdogCase{"reply at 10 s, log moved", TunnelMode::tun, 10'000, true, false, 45'000},
                      WatchdogCase{"no recent log", TunnelMode::tun, -1, false, true, 40'000}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(FakeHostBridgeTest, AfterATimeOutTheHostsLateReportsAreIgnoredUntilItStops) {
  auto attempt = startUntilStartCall();
  // 40 s is enough for either mode while the log stands still, so the attempt has timed out and
  // the bridge has given up on a host that may still be working on it.
  clock_.advance(40'000);
  ASSERT_EQ(bridge_->state(), VpnStatus::disconnected);
  events_.clear();
  for (const char* late : {"connecting", "connected", "disconnecting"}) host_.sendStatus(late);
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_TRUE(statuses().isEmpty()) << statuses().join(',').toStdString();
  // "stopped" is what ends the ignoring. Both events go out before a single pump, so their order
  // alone decides and no time has to pass between them.
  host_.sendStatus("stopped");
  host_.sendStatus("connecting");  // after the stop the host is believed again
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
}

TEST_F(FakeHostBridgeTest, ASetupFailureIsAnEngineFailureBeforeTheErrorState) {
  TaskProbe<void> attempt(bridge_->start(makeRequest(TunnelMode::systemProxy)));
  pumpEvents();
  host_.fail("setup", "SetupFailed", "vosk_setup returned -1");
  pumpEvents();
  // The failure must come before the error state, so that a listener reacting to the state already
  // knows the kind. The last field reads tun although the request was for system proxy: for this
  // kind it does not follow the requested mode.
  EXPECT_EQ(events_, (QStringList{"status:connecting", "failure:engineUnavailable:vosk_setup returned -1:tun",
                                  "status:error"}));
  EXPECT_EQ(host_.count("prepare"), 0);
  EXPECT_FALSE(attempt.done()) << "the attempt includes the error display";
  // The error state is shown for exactly 800 ms. The attempt's task ends together with the
  // display, so a caller awaiting start() resumes when the state is disconnected again.
  clock_.advance(799);
  EXPECT_EQ(bridge_->state(), VpnStatus::error);
  clock_.advance(1);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_TRUE(attempt.done());
  EXPECT_EQ(runTask(bridge_->lastError()), std::optional<QString>("vosk_setup returned -1"));

  TaskProbe<void> retry(bridge_->start(makeRequest()));
  pumpEvents();
  EXPECT_EQ(host_.count("setup"), 2) << "a failed set-up is tried again";
}

struct StartFailureCase {
  TunnelMode mode;
  const char* code;
  const char* message;
  // Written as failure:kind:message:mode, with "-" in place of an empty message.
  const char* expected;  // the failure as recorded
  const char* lastError;
};

void PrintTo(const StartFailureCase& c, std::ostream* out) { *out << c.code << " " << c.message; }

class BridgeStartFailure : public FakeHostBridgeTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(BridgeStartFailure, MapsTheHostsErrorToItsKind) {
  const auto& c = GetParam();
  auto attempt = startUntilStartCall(c.mode);
  // Drops the "connecting" recorded so far, so the comparison below covers just the failure and
  // the error state, in that order.
  events_.clear();
  host_.fail("start", c.code, c.message);
  pumpEvents();
  EXPECT_EQ(events_, (QStringList{c.expected, "status:error"}));
  clock_.advance(800);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_TRUE(attempt->done());
  EXPECT_EQ(runTask(bridge_->lastError()), std::optional<QString>(c.lastError));
}

// What the rows pin down: WintunUnavailable is reported as tun even for a system-proxy request, a
// message naming FwpmFilterAdd0 turns StartFailed into wfpFilterBlocked, and other errors become
// startFailed with the requested mode. Codes are compared case-sensitively, so "wintununavailable"
// is an ordinary start failure. With an empty message, the last error falls back to the code.
INSTANTIATE_TEST_SUITE_P(
    Rows, BridgeStartFailure,
    ::testing::Values(
        StartFailureCase{TunnelMode::systemProxy, "WintunUnavailable", "no adapter",
                         "failure:wintunUnavailable:no adapter:tun", "no adapter"},
        StartFailureCase{TunnelMode::systemProxy, "StartFailed", "start firewall: FwpmFilterAdd0 failed",
                         "failure:wfpFilterBlocked:start firewall: FwpmFilterAdd0 failed:proxy",
                         "start firewall: FwpmFilterAdd0 failed"},
        StartFailureCase{TunnelMode::tun, "StartFailed", "FwpmFilterAdd0 denied",
                         "failure:wfpFilterBlocked:FwpmFilterAdd0 denied:tun", "FwpmFilterAdd0 denied"},
        StartFailureCase{TunnelMode::tun, "StartFailed", "bind: address already in use",
                         "failure:startFailed:bind: address already in use:tun", "bind: address already in use"},
        StartFailureCase{TunnelMode::systemProxy, "ProxyError", "", "failure:startFailed:-:proxy", "ProxyError"},
        StartFailureCase{TunnelMode::tun, "wintununavailable", "x", "failure:startFailed:x:tun", "x"}),
    [](const auto& info) { return std::to_string(info.index); });

// A boolean true is the accepted answer to "prepare"; the string "yes" is declined just like
// false. A failing call is remembered as code, space and message, trimmed at the ends: "Denied"
// and " by policy " give "Denied  by policy" with two spaces inside.
TEST_F(FakeHostBridgeTest, PrepareAndMergeFailuresEndTheAttemptWithoutAFailureEvent) {
  struct Case {
    std::function<void()> script;
    QString base;
    const char* lastError;
  };
  const QString good = QStringLiteral("{}");
  const std::vector<Case> cases = {
      {[&] { host_.autoReply("prepare", EncodableValue(false)); }, good, "prepare declined"},
      {[&] { host_.autoReply("prepare", EncodableValue("yes")); }, good, "prepare declined"},
      {[&] { host_.autoFail("prepare", "Denied", " by policy "); }, good, "Denied  by policy"},
      {[&] { host_.autoReply("prepare", EncodableValue(true)); }, QStringLiteral(R"({"route":[]})"),
       "config merge: route is not an object"},
  };
  // One bridge and one host serve the whole loop, so a script stays in force until the next case
  // replaces it. The last case has to set "prepare" back to true, or it would fail there and never
  // reach the merge that rejects the route array.
  for (const auto& c : cases) {
    c.script();
    events_.clear();
    TaskProbe<void> attempt(bridge_->start(makeRequest(TunnelMode::tun, 2080, c.base)));
    pumpEvents();
    host_.reply("setup");
    pumpEvents();
    // These attempts end before the host is asked to start, so there is no start call left to
    // answer.
    EXPECT_EQ(host_.pending("start"), 0) << c.lastError;
    EXPECT_EQ(events_, (QStringList{"status:connecting", "status:error"})) << c.lastError;
    clock_.advance(800);
    EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
    EXPECT_EQ(runTask(bridge_->lastError()), std::optional<QString>(c.lastError));
  }
}

TEST_F(FakeHostBridgeTest, AStaleAttemptsResultsAreDropped) {
  // The first attempt waits for the set-up; a second start takes over and shares it.
  TaskProbe<void> first(bridge_->start(makeRequest()));
  pumpEvents();
  TaskProbe<void> second(bridge_->start(makeRequest(TunnelMode::systemProxy)));
  pumpEvents();
  // The second start joins the set-up call already under way instead of sending its own.
  EXPECT_EQ(host_.count("setup"), 1);
  host_.fail("setup", "SetupFailed", "no core");
  pumpEvents();
  // Both attempts were waiting on the call that failed, yet the failure is reported once: the
  // replaced attempt stays silent.
  EXPECT_EQ(events_.count("failure:engineUnavailable:no core:tun"), 1) << events_.join(',').toStdString();
  clock_.advance(800);
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(second.done());

  // A start reply of an attempt that a newer one replaced changes nothing.
  auto third = startUntilStartCall();
  TaskProbe<void> fourth(bridge_->start(makeRequest()));
  pumpEvents();
  // The newer attempt sends its own start while the older call is still unanswered, so two are
  // pending. The failure below goes to the older one, and the state stays with the newer attempt.
  ASSERT_EQ(host_.pending("start"), 2);
  events_.clear();
  host_.fail("start", "StartFailed", "core is already running");
  pumpEvents();
  EXPECT_TRUE(events_.isEmpty()) << events_.join(',').toStdString();
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
}

TEST_F(FakeHostBridgeTest, StatusEventsWhileConnectingOrDisconnected) {
  // Disconnected: stop and error reports are ignored, their message remembered once.
  host_.sendStatus("error", "tun device lost");
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_TRUE(statuses().isEmpty());
  EXPECT_EQ(runTask(bridge_->lastError()), std::optional<QString>("tun device lost"));

  // During a connect of our own, "error" and "stopped" from the host just leave their message for
  // lastError(). Ending the attempt on them would compete with the start reply, which carries the
  // failure kind. "disconnecting" is followed, and it also disarms the watchdog.
  auto attempt = startUntilStartCall();
  events_.clear();
  host_.sendStatus("error", "dial failed");
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting) << "the start reply and the watchdog decide";
  EXPECT_EQ(runTask(bridge_->lastError()), std::optional<QString>("dial failed"));
  host_.sendStatus("disconnecting");
  pumpEvents();
  EXPECT_EQ(statuses(), QStringList{"disconnecting"});
  clock_.advance(60'000);
  EXPECT_EQ(host_.count("stop"), 0) << "no watchdog outside connecting";

  // Disconnected: the host's own connect is followed, without a watchdog.
  host_.sendStatus("error");
  pumpEvents();
  // Clears up before the next part: the start call still held from the attempt above is answered,
  // and the 800 ms of error display pass, so the state is really disconnected when the host
  // connects by itself.
  host_.reply("start");
  clock_.advance(800);
  host_.sendStatus("stopped");
  pumpEvents();
  ASSERT_EQ(bridge_->state(), VpnStatus::disconnected);
  host_.sendStatus("connecting");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
  clock_.advance(120'000);
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
}

TEST_F(FakeHostBridgeTest, ConnectedFollowsTheHostDownward) {
  for (const char* next : {"disconnecting", "stopped", "error"}) {
    connect();
    host_.sendStatus(next);
    pumpEvents();
    // Exactly one status relies on connect() leaving the recorded events empty; its own connecting
    // and connected must not be counted here.
    EXPECT_EQ(statuses().size(), 1);
    EXPECT_NE(bridge_->state(), VpnStatus::connected) << next;
    // The clock is not moved, so a "disconnecting" that came from the host gives way to "stopped"
    // at once. The 600 ms hold belongs to bridge_->stop().
    host_.sendStatus("stopped");
    pumpEvents();
    EXPECT_EQ(bridge_->state(), VpnStatus::disconnected) << next;
  }
  // An event without a state counts as stopped; events that are not maps are ignored.
  connect();
  host_.sendStatusEvent(EncodableValue("connected"));
  // A state that is not a string is treated like an absent one, so the number 3 ends the
  // connection. The bare string before it is not a map and is dropped.
  host_.sendStatusEvent(EncodableValue(EncodableMap{{EncodableValue("state"), EncodableValue(int32_t{3})}}));
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
}

TEST_F(FakeHostBridgeTest, StopHoldsDisconnectingForSixHundredMilliseconds) {
  connect();
  TaskProbe<void> stop(bridge_->stop());
  pumpEvents();
  EXPECT_TRUE(stop.done());
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnecting);
  // The hold is counted from the stop, not from the host's report: "stopped" arrives at 200 ms and
  // is kept back, 200 + 399 = 599 ms still shows disconnecting, and the next millisecond releases
  // it.
  clock_.advance(200);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnecting);
  clock_.advance(399);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnecting);
  clock_.advance(1);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);

  connect();
  TaskProbe<void> again(bridge_->stop());
  // Passing the 600 ms does not end the state by itself; the bridge still waits for the host's
  // "stopped". The status list shows a single disconnected.
  clock_.advance(700);
  host_.sendStatus("stopped");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected) << "after the deadline the stop is taken at once";
  EXPECT_EQ(statuses(), (QStringList{"disconnecting", "disconnected"}));

  // An error while disconnecting is taken as it comes.
  connect();
  TaskProbe<void> third(bridge_->stop());
  host_.sendStatus("error", "stop failed in the core");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::error);

  // A failing stop is only logged.
  connect();
  // The task completes normally despite the host's error, so callers of stop() need no error
  // handling for it. The state stays at disconnecting, as no "stopped" has come.
  host_.autoFail("stop", "Busy", "later");
  TaskProbe<void> failing(bridge_->stop());
  pumpEvents();
  EXPECT_TRUE(failing.done());
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnecting);
}

TEST_F(FakeHostBridgeTest, TamperNoticesAndTheProxyCalls) {
  host_.sendStatus("stopped", "compat-tamper:proxy changed to 10.0.0.1:8080");
  pumpEvents();
  EXPECT_TRUE(events_.isEmpty()) << "no tamper while not connected";
  connect(TunnelMode::systemProxy);
  // Notices travel as a prefix in the message of a status event. Unlike a plain repeated
  // "connected", this one emits no status entry: the tamper flag is the sole event recorded.
  host_.sendStatus("connected", "compat-tamper:proxy changed to 10.0.0.1:8080");
  pumpEvents();
  EXPECT_EQ(events_, QStringList{"tamper:true"});
  EXPECT_EQ(toastTexts(), QStringList{"vpn.compat.tampered.toast"});
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);
  host_.sendStatus("connected", "compat-untamper:");
  pumpEvents();
  EXPECT_EQ(events_.last(), "tamper:false");

  events_.clear();
  // A successful clearProxy raises the same flag as a tamper notice, and restoreProxy lowers it.
  // The flag follows the outcome of the call, so the failing clearProxy further down adds no
  // event.
  runTask(bridge_->clearProxy());
  pumpEvents();
  runTask(bridge_->restoreProxy());
  pumpEvents();
  EXPECT_EQ(events_, (QStringList{"tamper:true", "tamper:false"}));
  host_.autoFail("compat.clearProxy", "Oops", "no");
  runTask(bridge_->clearProxy());
  pumpEvents();
  EXPECT_EQ(events_.size(), 2) << "a failed call leaves the flag alone";
  EXPECT_EQ(host_.count("compat.restoreProxy"), 1);
}

// Samples are recorded as down/downSpeed. The 6'000'000'000 needs 64 bits, and the speed 2048.9 is
// cut to 2048, not rounded. A value of the wrong type or an absent one becomes 0, while a sample
// that is not a map is dropped, so three sends give two events. An error on the status stream
// leaves the state alone.
TEST_F(FakeHostBridgeTest, TrafficSamplesKeepDownAndItsSpeed) {
  host_.sendTraffic(vosk::testing::Map({{"up", EncodableValue(int64_t{5})},
                                        {"down", EncodableValue(int64_t{6'000'000'000})},
                                        {"upSpeed", EncodableValue(int32_t{1})},
                                        {"downSpeed", EncodableValue(2048.9)}}));
  host_.sendTraffic(vosk::testing::Map({{"down", EncodableValue("lots")}}));
  host_.sendTraffic(EncodableValue(int32_t{7}));
  host_.sendStatusError("EventError", "sink broke");
  pumpEvents();
  EXPECT_EQ(events_, (QStringList{"traffic:6000000000/2048", "traffic:0/0"}));
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
}

TEST_F(FakeHostBridgeTest, PowerResumeReconnectsWithTheRememberedRequest) {
  connect(TunnelMode::systemProxy);
  // The prefix in the message is what tells a resume from an ordinary stop. The state drops to
  // disconnected first, with the reconnecting flag already set, and the new start follows 500 ms
  // later.
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  EXPECT_EQ(statuses(), QStringList{"disconnected"});
  EXPECT_TRUE(bridge_->isAutoReconnecting());
  EXPECT_EQ(host_.count("start"), 1);
  clock_.advance(500);
  ASSERT_EQ(host_.pending("start"), 1) << "the reconnect starts after the wait for the network";
  EXPECT_EQ(StringAt(std::get<EncodableMap>(host_.last("start")->arguments).at(EncodableValue("userSettings")),
                     "tunnelMode"),
            "systemProxy");
  EXPECT_EQ(host_.count("setup"), 1);

  // The reconnect times out (30 s in system-proxy mode): retries after 3 s and 8 s, then the toast.
  clock_.advance(30'000);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_TRUE(toastTexts().isEmpty());
  EXPECT_EQ(host_.count("start"), 2);
  // Each retry waits its own delay plus the 500 ms for the network. Counted from the resume, the
  // starts fall at 0.5 s, 34 s (0.5 + 30 + 3.5) and 72.5 s (34 + 30 + 8.5). Time-outs in between
  // show no toast, since another try is still to come.
  clock_.advance(3'000 + 500 - 1);
  EXPECT_EQ(host_.count("start"), 2);
  clock_.advance(1);
  EXPECT_EQ(host_.count("start"), 3);
  clock_.advance(30'000);
  EXPECT_TRUE(toastTexts().isEmpty());
  clock_.advance(8'000 + 500);
  EXPECT_EQ(host_.count("start"), 4);
  clock_.advance(30'000);
  EXPECT_EQ(toastTexts(), QStringList{"vpn.connect.timeout"});
  // The third reconnect was the last one: a further minute brings no start, and the flag is down.
  clock_.advance(60'000);
  EXPECT_EQ(host_.count("start"), 4);
  EXPECT_FALSE(bridge_->isAutoReconnecting());
}

TEST_F(FakeHostBridgeTest, PowerResumeKeepsTheAutoReconnectWindowForTwentySeconds) {
  connect();
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  clock_.advance(500);
  EXPECT_TRUE(bridge_->isAutoReconnecting());
  host_.reply("start");
  host_.sendStatus("connected");
  pumpEvents();
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);
  EXPECT_FALSE(bridge_->isAutoReconnecting()) << "connected closes the window";

  // After the user's stop nothing is remembered: a resume only marks disconnected.
  bridge_->stop();
  clock_.advance(600);
  // Taken as a baseline, so the check below asks whether the resume caused a start, whatever the
  // count was before.
  const int starts = host_.count("start");
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  EXPECT_TRUE(bridge_->isAutoReconnecting());
  clock_.advance(60'000);
  EXPECT_EQ(host_.count("start"), starts);
  EXPECT_TRUE(bridge_->isAutoReconnecting()) << "the resume mark holds until the next start";
  TaskProbe<void> next(bridge_->start(makeRequest()));
  // No pumpEvents() comes in between: start() lowers the flag during the call itself, before any
  // reply from the host.
  EXPECT_FALSE(bridge_->isAutoReconnecting());
}

TEST_F(FakeHostBridgeTest, AResumeReconnectWaitsForTheNetworkProbe) {
  int probes = 0;
  bool reachable = false;
  VpnBridge::Dependencies deps;
  deps.messenger = channels_.app();
  deps.clock = &clock_;
  // Captures by reference, so flipping `reachable` later changes the answer of the next probe
  // without building another bridge.
  deps.probeNetwork = [&]() -> QCoro::Task<bool> {
    ++probes;
    co_return reachable;
  };
  bridge_.reset();  // its cancel would end the new bridge's subscriptions
  bridge_ = std::make_unique<VpnBridge>(std::move(deps));
  // The recorder was attached to the bridge just destroyed; the new one has to be wired to events_
  // again, or nothing it emits would be seen.
  recordStreams(*bridge_, &context_, &events_);
  pumpEvents();
  connect();
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  clock_.advance(2'000);
  // Probing goes on while the network is down, and the start count stays at the one from
  // connect(). Once a probe succeeds, the reconnect follows within the next second.
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(host_.count("start"), 1);
  reachable = true;
  clock_.advance(1'000);
  EXPECT_EQ(host_.count("start"), 2);

  // Never reachable: after 15 s it connects anyway.
  reachable = false;
  host_.reply("start");
  host_.sendStatus("connected");
  pumpEvents();
  host_.sendStatus("stopped", "power-resume:woke from sleep");
  pumpEvents();
  // The limit runs from the resume event: at 14'999 ms the bridge is still probing, at 15'000 ms
  // it starts regardless. Without it, a probe that keeps failing would hold the reconnect back
  // forever.
  clock_.advance(14'999);
  EXPECT_EQ(host_.count("start"), 2);
  clock_.advance(1);
  EXPECT_EQ(host_.count("start"), 3);
}

TEST_F(FakeHostBridgeTest, DisposeEndsTheStreams) {
  connect();
  // Disposed while connected, so the "stopped" that follows would normally give a disconnected
  // entry. None is recorded, and the host sees both channels cancelled, which means the
  // subscriptions themselves are gone.
  runTask(bridge_->dispose());
  host_.sendStatus("stopped");
  host_.sendTraffic(vosk::testing::Map({{"down", EncodableValue(int32_t{1})}}));
  pumpEvents();
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_FALSE(host_.statusListened());
  EXPECT_FALSE(host_.trafficListened());
}

}  // namespace
}  // namespace vosk::test

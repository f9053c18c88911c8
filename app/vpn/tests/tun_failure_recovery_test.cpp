// The answers to failed tunnel starts (retries, the fall back to system-proxy mode, toasts and
// the tunnel dialog) and the firewall probe with its repair, through the controller's real
// reactions over the fake host.
#include <gtest/gtest.h>

#include "app/foundation/text_lookup.h"
#include "app/vpn/firewall_probe.h"
#include "app/vpn/firewall_repair.h"

#include <QHostAddress>
#include <QTcpServer>
#include "app/vpn/tests/vpn_reaction_fixture.h"
#include "app/vpn/tun_failure_recovery.h"
#include "runner/core/tests/plugin_harness.h"

namespace vosk::test {
namespace {

using vosk::testing::StringAt;

// Reads the mode out of the arguments of the latest "start" call, so a test sees what the host was
// told and not just what the controller holds. The arguments must be a map with "userSettings",
// since std::get and at() throw otherwise.
QString tunnelModeSent(const FakeVpnHost& host) {
  return QString::fromStdString(
      StringAt(std::get<EncodableMap>(host.last("start")->arguments).at(EncodableValue("userSettings")), "tunnelMode"));
}

// Drives a tunnel start into failure through the fake host and then moves the fake clock over the
// delays that follow, so each test can check the answer at the moment it falls due.
class TunFailureRecoveryTest : public ReactionFixture {
 protected:
  TunFailureRecoveryTest() {
    // Parameters show in the texts: "key(port=2080)".
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      // A key without parameters comes out unchanged, which is why most expectations compare with
      // the bare key.
      QString out = key;
      for (const auto& [name, value] : params) out += QLatin1Char('(') + name + QLatin1Char('=') + value + QLatin1Char(')');
      return out;
    });
    // The node is chosen before a test's make() builds the controller, so the first connect
    // already finds a selection.
    nodes_.selected = 42;
  }
  // The lookup is installed through a static call and outlives the fixture, so the empty function
  // takes this one out again for the tests that follow.
  ~TunFailureRecoveryTest() override { TextLookup::install({}); }

  // The reconnect after a repair (or the dialog's retry): the host stops, then starts again.
  void reconnectAfterRepair() {
    // The stop may have been answered before this looks, so a grown count is accepted as well as a
    // pending call.
    ASSERT_TRUE(waitFor([&] { return host_.pending("stop") > 0 || host_.count("stop") > stopsSeen_; }));
    // Remembering the count lets a second call in the same test wait for a new stop instead of
    // accepting the earlier one.
    stopsSeen_ = host_.count("stop");
    host_.sendStatus("stopped");
    pumpEvents();
    // The controller has to settle after the host's "stopped" before it connects again; without
    // these 600 ms the start would not be pending below.
    clock_.advance(600);
    ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
    host_.reply("start");
    host_.sendStatus("connected");
    ASSERT_TRUE(waitFor([&] { return controller_->status() == VpnStatus::connected; }));
  }
  // Number of stop calls that earlier reconnects in this test have accounted for.
  int stopsSeen_ = 0;

  // The attempt fails with `message`, its error display passes, and `afterMs` more go by.
  void failAndWait(const std::string& message, qint64 afterMs, const std::string& code = "StartFailed") {
    // 800 ms is how long the error state is shown. With afterMs = 700 the clock ends at 1,500 ms,
    // when a retry is due; with 0 it ends as the display does.
    failStart(message, code);
    clock_.advance(800);
    clock_.advance(afterMs);
    pumpEvents();
  }
};

// Walks one failure through both answers: the first switches strict route off and retries in
// tunnel mode, the second gives up the tunnel.
TEST_F(TunFailureRecoveryTest, AFirewallFilterFailureRetriesWithoutStrictRouteThenFallsBackToSystemProxy) {
  auto& c = make();
  auto attempt = startAttempt();
  failAndWait("start firewall: FwpmFilterAdd0 failed: Access is denied.", 700);
  // Compared as an optional, because an unset strict route is a different state from an explicit
  // false.
  EXPECT_EQ(settings_->tunSettings().strictRoute, std::optional<bool>(false));
  EXPECT_EQ(storage_->readString(QStringLiteral("tun.strict_route")), QStringLiteral("false"));
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; })) << "retried 1.5 s later";
  EXPECT_EQ(tunnelModeSent(host_), "tun");
  EXPECT_TRUE(reporter_.reports.isEmpty()) << "a retry sends no report";

  // The same failure again in this run: the fallback, for this run only.
  failAndWait("start firewall: FwpmFilterAdd0 failed: Access is denied.", 0);
  EXPECT_EQ(c.tunnelMode(), TunnelMode::systemProxy);
  // The settings key stays empty although the controller already reports system proxy, so the
  // stored preference survives the fall back.
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), QString()) << "not stored";
  EXPECT_EQ(toasts(), QStringList{"vpn.tun.fallback_compat"});
  EXPECT_EQ(reporter_.reports, QStringList{"tun_failure|start firewall: FwpmFilterAdd0 failed: Access is denied."});
  EXPECT_EQ(diagnostics_.calls.back().kind, std::optional<QString>("wfpFilterBlocked"));
  // The fall back's own connect is delayed too. The second failure was waited on for 800 ms only,
  // so up to another second is allowed for it.
  clock_.advance(1'000);
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  EXPECT_EQ(tunnelModeSent(host_), "systemProxy");
  EXPECT_TRUE(reporter_.reports.filter("status_drop").isEmpty()) << "answered failures are no drops";
}

// The same message gets two different answers: the first failure stores the flag and retries, and
// the repeat finds that remedy used up.
TEST_F(TunFailureRecoveryTest, ACoreLogFailureDisablesTheCoreLogOnceAndRetries) {
  make();
  auto attempt = startAttempt();
  failAndWait("start logger: open core.log: access denied", 700);
  EXPECT_TRUE(storage_->readBool(QStringLiteral("core.file_log_disabled")));
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  failAndWait("start logger: open core.log: access denied", 0);
  EXPECT_EQ(toasts(), QStringList{"vpn.tun.fallback_compat"}) << "the second time falls back";
}

TEST_F(TunFailureRecoveryTest, ASystemProxyStartFailureShowsThePortHintAndDoesNotRetry) {
  auto& c = make();
  // The mode is set before the attempt, because the answer depends on the mode the failed start
  // ran in.
  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  auto attempt = startAttempt();
  // 5 s more go by, well past the 1.5 s of a tunnel retry, so the single start counted below also
  // rules out a late one.
  failAndWait("start inbound/mixed[mixed-in]: listen tcp 127.0.0.1:2080: bind: address already in use", 5'000);
  EXPECT_EQ(toasts(), QStringList{"vpn.compat.start_failed\nvpn.compat.port_in_use(port=2080)"});
  EXPECT_EQ(reporter_.reports.size(), 1);
  EXPECT_EQ(host_.count("start"), 1) << "no retry";
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
}

// The dialog opens as soon as the failure arrives, so failStart is enough and the clock need not
// move.
TEST_F(TunFailureRecoveryTest, AMissingTunnelDriverAsksToSwitchToSystemProxy) {
  auto& c = make();
  auto attempt = startAttempt();
  failStart("wintun.dll not found", "WintunUnavailable");
  ASSERT_EQ(ui_.confirms.size(), 1u);
  EXPECT_EQ(ui_.confirms[0].title, "vpn.tun.unavailable.title");
  EXPECT_EQ(ui_.confirms[0].body, "vpn.tun.unavailable.body");
  EXPECT_EQ(ui_.confirms[0].confirmLabel, "vpn.tun.unavailable.switch_compat");
  EXPECT_EQ(ui_.confirms[0].cancelLabel, "common.cancel");
  EXPECT_EQ(reporter_.reports, QStringList{}) << "a dialog answer sends no tun_failure report";
  ASSERT_TRUE(ui_.completeConfirm(true));
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  EXPECT_EQ(c.tunnelMode(), TunnelMode::systemProxy);
  // The automatic fall back in the first test leaves this key empty; confirming the dialog writes
  // it.
  EXPECT_EQ(storage_->readString(QStringLiteral("tunnel_mode")), "system_proxy") << "the user's choice is stored";
  EXPECT_EQ(tunnelModeSent(host_), "systemProxy");

  // Without a screen to ask on there is no dialog (only a toast, which such a host drops).
  ui_.navigator = false;
  // The recovery is called directly with a hand-made failure, which spares a second failed start.
  // The count of one below is the dialog answered above, as answered dialogs stay in the list.
  reactions_->recovery().answer({TunFailureKind::wintunUnavailable, QStringLiteral("x"), false});
  EXPECT_EQ(ui_.confirms.size(), 1u);
}

TEST_F(TunFailureRecoveryTest, AStartFailingAfterTheUserDisconnectedIsNotAnswered) {
  // The host still holds the tunnel start when the user presses disconnect; the start then
  // fails. The attempt is over: no retry, no fall back, no dialog, no report.
  struct Case {
    const char* message;
    const char* code;
  };
  const Case cases[] = {
      {"start tun: configure tun interface: access denied", "StartFailed"},
      {"start firewall: FwpmFilterAdd0 failed: Access is denied.", "StartFailed"},
      {"start logger: open core.log: access denied", "StartFailed"},
      {"wintun.dll not found", "WintunUnavailable"},
  };
  // One controller serves all four cases, so a setting, toast or report left by one case would
  // also fail the next.
  auto& c = make();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    // Counts are taken anew for each case, since the fake host keeps adding up over the loop.
    const int starts = host_.count("start");
    const int stops = host_.count("stop");
    auto attempt = startAttempt();
    // The disconnect is held in a probe and not run to its end, because it cannot finish while the
    // host still owes its replies.
    TaskProbe<void> stop(c.disconnect());
    // The host must have the stop before the start fails; the other way round this would be an
    // ordinary failure and would be answered.
    ASSERT_TRUE(waitFor([&] { return host_.count("stop") > stops; }));
    ASSERT_TRUE(host_.fail("start", k.code, k.message));
    host_.sendStatus("stopped");
    // Six rounds cover 6 s, more than any retry or fall back delay used here. Events are pumped
    // before each step so that timers armed by a reply get their turn.
    for (int i = 0; i < 6; ++i) {
      pumpEvents();
      clock_.advance(1'000);
    }
    ASSERT_TRUE(waitFor([&] { return stop.done() && attempt->done(); }));
    EXPECT_EQ(host_.count("start"), starts + 1) << "no second start";
    EXPECT_EQ(host_.pending("start"), 0);
    EXPECT_EQ(c.status(), VpnStatus::disconnected);
    EXPECT_EQ(c.tunnelMode(), TunnelMode::tun);
    // Not equal to false, so both an unset value and true pass: the firewall case must not have
    // switched strict route off.
    EXPECT_NE(settings_->tunSettings().strictRoute, std::optional<bool>(false));
    EXPECT_FALSE(storage_->readBool(QStringLiteral("core.file_log_disabled")));
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join('|').toStdString();
    EXPECT_TRUE(ui_.confirms.empty());
    EXPECT_TRUE(reporter_.reports.isEmpty()) << reporter_.reports.join(',').toStdString();
  }
}

TEST_F(TunFailureRecoveryTest, ADisconnectBeforeTheFallBackIsDueCancelsIt) {
  auto& c = make();
  auto attempt = startAttempt();
  // The clock stays put after the failure: the toast is already out, but the connect it announces
  // is still waiting.
  failStart("start tun: configure tun interface: access denied");
  ASSERT_EQ(toasts(), QStringList{"vpn.tun.fallback_compat"});
  // The tray's quit disconnects first, whatever the state.
  TaskProbe<void> stop(c.disconnect());
  ASSERT_TRUE(waitFor([&] { return host_.count("stop") > 0; }));
  host_.sendStatus("stopped");
  // Four seconds pass, while the first test sees the fall back start within 1.8 s of the failure,
  // so a connect that survived would show up in the count.
  for (int i = 0; i < 4; ++i) {
    pumpEvents();
    clock_.advance(1'000);
  }
  ASSERT_TRUE(waitFor([&] { return stop.done(); }));
  EXPECT_EQ(host_.count("start"), 1) << "the fall back's connect was cancelled";
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
}

TEST_F(TunFailureRecoveryTest, AnEngineThatCannotBeSetUpIsToldWithoutRetryOrReport) {
  // The set-up is remembered outside the bridge object. Forgetting it makes this attempt call
  // "setup" again and so meet the failure prepared on the next line.
  VpnBridge::forgetSetup();
  host_.autoFail("setup", "SetupFailed", "libvosk.dll missing");
  auto& c = make();
  TaskProbe<void> attempt(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return c.status() == VpnStatus::error; }));
  // Covers the 800 ms of the error display, after which the status returns to disconnected, and
  // leaves time for a retry that must not come.
  clock_.advance(5'000);
  pumpEvents();
  EXPECT_EQ(toasts(), QStringList{"vpn.engine.unavailable"});
  EXPECT_TRUE(reporter_.reports.isEmpty());
  EXPECT_EQ(host_.count("start"), 0);
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
}

TEST_F(TunFailureRecoveryTest, FirewallRepairRunsNetshWithTheProgramPathAsOneArgument) {
  // Spaces, quotes and an ampersand would each break a command line put together as text. The
  // forward slashes and the trailing backslash check that both paths are normalised.
  FirewallRepair repair(commands_, QStringLiteral("C:/Program Files/Vosk \"&\" Co/VoskVPN.exe"), QStringLiteral("D:\\Win\\"));
  runTask(repair.run());
  ASSERT_EQ(commands_.calls.size(), 2);
  for (const auto& call : commands_.calls) EXPECT_EQ(call.program, "D:\\Win\\System32\\netsh.exe");
  // The old rule is deleted before the new one is added, since netsh adds a further rule under a
  // name that already exists.
  EXPECT_EQ(commands_.calls[0].arguments,
            (QStringList{"advfirewall", "firewall", "delete", "rule", "name=VoskVPN",
                         "program=C:\\Program Files\\Vosk \"&\" Co\\VoskVPN.exe"}));
  EXPECT_EQ(commands_.calls[1].arguments,
            (QStringList{"advfirewall", "firewall", "add", "rule", "name=VoskVPN", "dir=in", "action=allow",
                         "program=C:\\Program Files\\Vosk \"&\" Co\\VoskVPN.exe", "enable=yes"}));
  // A system folder that is no drive path is not trusted.
  EXPECT_EQ(FirewallRepair(commands_, "x", "..\\evil").netshPath(), "C:\\Windows\\System32\\netsh.exe");
  // A command that cannot run is logged and the second still runs.
  commands_.calls.clear();
  // Both runs are made to fail; the list was cleared first, so the count of two belongs to this
  // run alone.
  commands_.fails = true;
  runTask(repair.run());
  EXPECT_EQ(commands_.calls.size(), 2);
}

TEST_F(TunFailureRecoveryTest, AFailingProbeRepairsTheFirewallAndReconnects) {
  auto& c = make();
  // One answer is used per probe, in order: the probe after the first connect fails and the one
  // after the repair passes.
  tcpAnswers_ = {false, true};
  connectFully();
  // 1,999 ms and then 1 ms pin the delay to exactly 2,000 ms.
  clock_.advance(1'999);
  EXPECT_EQ(tcpProbes_, 0) << "2 s after the connect";
  clock_.advance(1);
  // A repair is two commands, the delete and the add, so two calls mean one complete repair.
  ASSERT_TRUE(waitFor([&] { return commands_.calls.size() == 2; }));
  EXPECT_EQ(commands_.calls[1].arguments.last(), "enable=yes");
  reconnectAfterRepair();
  clock_.advance(2'000);
  ASSERT_TRUE(waitFor([&] { return tcpProbes_ == 2; }));
  pumpEvents();
  EXPECT_EQ(toasts(), QStringList{"vpn.win_fw.repaired"});
  EXPECT_EQ(c.status(), VpnStatus::connected);
  EXPECT_TRUE(reporter_.reports.filter("session_drop").isEmpty()) << "the repair's reconnect is no drop";
}

TEST_F(TunFailureRecoveryTest, AProbeStillFailingWithinTenMinutesAsksInsteadOfRepairing) {
  make();
  tcpAnswers_ = {false, false, false};
  connectFully();
  clock_.advance(2'000);
  ASSERT_TRUE(waitFor([&] { return commands_.calls.size() == 2; }));
  reconnectAfterRepair();
  clock_.advance(2'000);
  ASSERT_TRUE(waitFor([&] { return ui_.confirms.size() == 1; }));
  // Still the two commands of the first repair: the second failed probe went to the dialog.
  EXPECT_EQ(commands_.calls.size(), 2) << "no second repair inside the window";
  EXPECT_EQ(ui_.confirms[0].title, "vpn.win_fw.title");
  EXPECT_EQ(ui_.confirms[0].body, "vpn.win_fw.body\n\nC:\\Program Files\\Vosk & Co\\VoskVPN.exe");
  EXPECT_EQ(ui_.confirms[0].confirmLabel, "vpn.win_fw.retry");
  EXPECT_EQ(ui_.confirms[0].cancelLabel, "common.ok");
  EXPECT_TRUE(reactions_->recovery().firewallDialogOpen());
  // Retry from the dialog: disconnect, settle, connect.
  ASSERT_TRUE(ui_.completeConfirm(true));
  // The dialog's retry takes the same route of stop, settle and start as a repair, but runs no
  // command.
  reconnectAfterRepair();
  EXPECT_FALSE(reactions_->recovery().firewallDialogOpen());
  // Past the ten minutes a failing probe repairs again.
  clock_.advance(600'001);
  host_.sendStatus("stopped");
  pumpEvents();
  // The answers are replaced so that the probe of the coming connect fails, whatever is left of
  // the first three.
  tcpAnswers_ = {false};
  connectFully();
  clock_.advance(2'000);
  // Two commands from the first repair and two from this one.
  ASSERT_TRUE(waitFor([&] { return commands_.calls.size() == 4; }));
}

TEST_F(TunFailureRecoveryTest, NoProbeInSystemProxyModeOrOnTheGvisorStack) {
  auto& c = make();
  // The mode is still the tunnel here, so the stack alone has to keep the probe away.
  runTask(settings_->setTunStack(QStringLiteral("gvisor")));
  connectFully();
  clock_.advance(5'000);
  EXPECT_EQ(tcpProbes_, 0);
  host_.sendStatus("stopped");
  pumpEvents();
  // The stack is set back to unset, so that in the second half the mode alone is the reason for no
  // probe.
  runTask(settings_->setTunStack(std::nullopt));
  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  connectFully();
  clock_.advance(5'000);
  EXPECT_EQ(tcpProbes_, 0);
}

// Uses real loopback sockets: one port that listens, and one that was just given up and refuses.
TEST(FirewallProbeTest, OneOpeningConnectionIsEnoughAndNoHostsGiveNoVerdict) {
  QTcpServer open;
  ASSERT_TRUE(open.listen(QHostAddress::LocalHost, 0));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // The port is read before close(), because a closed QTcpServer reports port 0.
  const QString dead = QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
  closed.close();
  const QString live = QStringLiteral("127.0.0.1:") + QString::number(open.serverPort());
  // The live entry stands between dead ones, so neither a first nor a last failure may decide the
  // result.
  EXPECT_TRUE(runTask(FirewallProbe::run({dead, live, dead})));
  EXPECT_FALSE(runTask(FirewallProbe::run({dead, dead})));
  // With nothing to try the result is true, so an empty list does not count as a blocked firewall.
  EXPECT_TRUE(runTask(FirewallProbe::run({})));
  // 99999 is above the highest port, 65535. With that entry left out the dead one remains, and the
  // result is false.
  EXPECT_FALSE(runTask(FirewallProbe::run({dead, QStringLiteral("127.0.0.1:99999")}))) << "a bad entry is skipped";
}

// The address itself contains colons, so the port has to be taken from behind the closing bracket.
TEST(FirewallProbeTest, ABracketedIpv6EntryReachesItsPort) {
  QTcpServer open;
  if (!open.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(runTask(FirewallProbe::run({QStringLiteral("[::1]:") + QString::number(open.serverPort())})));
}

}  // namespace
}  // namespace vosk::test

// The connect flow with the controller's real reactions over the fake host: what reaches the
// bridge, the aborts and their reports, the mixed-port probe, the bundle fallback, and the
// attempt token that a disconnect (sign-out, kick, quit) or a newer connect ends.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include "app/foundation/text_lookup.h"
#include "app/vpn/tests/vpn_reaction_fixture.h"
#include "app/vpn/vpn_connect_flow.h"
#include "runner/core/tests/plugin_harness.h"

namespace vosk::test {
namespace {

using vosk::testing::IntAt;
using vosk::testing::StringAt;

const EncodableValue& userSettingsOf(const FakeVpnHost::Call* call) {
  return std::get<EncodableMap>(call->arguments).at(EncodableValue("userSettings"));
}

// Holds `count` loopback ports from a free one on; the first held port is `first`.
struct HeldPorts {
  explicit HeldPorts(int count) {
    for (int base = 20000; base < 60000 && servers.size() < size_t(count); base += 97) {
      if (hold(base, count)) first = base;
    }
  }
  // Exactly the ports from `from` to 65535, or none (first stays 0).
  static HeldPorts top(int from) {
    HeldPorts held(0);
    if (held.hold(from, 65536 - from)) held.first = from;
    return held;
  }
  bool hold(int base, int count) {
    servers.clear();
    for (int p = base; p < base + count; ++p) {
      auto server = std::make_unique<QTcpServer>();
      if (!server->listen(QHostAddress(QHostAddress::LocalHost), quint16(p))) break;
      servers.push_back(std::move(server));
    }
    return servers.size() == size_t(count);
  }
  int first = 0;
  std::vector<std::unique_ptr<QTcpServer>> servers;
};

class ConnectFlowTest : public ReactionFixture {};

TEST_F(ConnectFlowTest, TheFirstNodeIsUsedWhenNoneIsSelectedAndItsRequestReachesTheHost) {
  auto& c = make();
  connectFully();
  const EncodableValue& sent = userSettingsOf(host_.last("start"));
  EXPECT_EQ(IntAt(sent, "serverId"), 42);
  EXPECT_EQ(StringAt(sent, "tunnelMode"), "tun");
  EXPECT_EQ(IntAt(sent, "mixedPort"), 2080) << "tun mode: no port probe";
  EXPECT_EQ(StringAt(sent, "ipStack"), "dual");
  EXPECT_EQ(c.activeMixedPort(), 2080);
  EXPECT_EQ(c.currentPlan(), (StackPlan{CoreStack::dual, false}));
  EXPECT_EQ(api_.calls, 1) << "no fetched bundle yet: one fetch";
  EXPECT_EQ(c.status(), VpnStatus::connected) << "the fetch failed, the built-in bundle carried the connect";
  // A connection with no selected node is not reported as connected.
  pumpEvents();
  EXPECT_TRUE(reporter_.reports.isEmpty()) << reporter_.reports.join(',').toStdString();
}

TEST_F(ConnectFlowTest, AbortsEndDisconnectedWithTheirToastAndReport) {
  struct Case {
    QList<ServerNode> nodes;
    QString toast;
    QStringList reports;
  };
  const std::vector<Case> cases = {
      {{}, "vpn.connect.no_server", {"no_server|-"}},
      {{makeNode(7, QStringLiteral("JP"), false)}, "vpn.connect.node_unavailable", {}},
  };
  make();
  for (const Case& k : cases) {
    nodes_.list = k.nodes;
    reporter_.reports.clear();
    ui_.toasts.clear();
    TaskProbe<void> attempt(controller_->connectGuarded());
    ASSERT_TRUE(waitFor([&] { return attempt.done(); }));
    EXPECT_EQ(controller_->status(), VpnStatus::disconnected);
    EXPECT_EQ(toasts(), QStringList{k.toast});
    pumpEvents();
    EXPECT_EQ(reporter_.reports, k.reports);
    EXPECT_EQ(host_.count("start"), 0) << "never reaches the bridge";
  }
}

TEST_F(ConnectFlowTest, SystemProxyModeMovesToTheNextFreePortAndTunKeepsTheConfiguredOne) {
  // Parameters show in the texts: "key(from=…)(to=…)".
  TextLookup::install([](const QString& key, const TextLookup::Params& params) {
    QString out = key;
    for (const auto& [name, value] : params) out += QLatin1Char('(') + name + QLatin1Char('=') + value + QLatin1Char(')');
    return out;
  });
  HeldPorts held(1);
  ASSERT_NE(held.first, 0);
  runTask(settings_->setMixedPort(held.first));
  auto& c = make();
  runTask(c.setTunnelMode(TunnelMode::systemProxy));
  connectFully();
  TextLookup::install({});
  EXPECT_EQ(IntAt(userSettingsOf(host_.last("start")), "mixedPort"), held.first + 1);
  EXPECT_EQ(c.activeMixedPort(), held.first + 1);
  EXPECT_EQ(toasts(), QStringList{QStringLiteral("vpn.compat.port_switched(from=%1)(to=%2)").arg(held.first).arg(held.first + 1)});

  // All ten busy: the configured port is kept and the core's bind decides.
  EXPECT_EQ(VpnConnectFlow::freeMixedPort(held.first), held.first + 1);
  HeldPorts all(10);
  ASSERT_NE(all.first, 0);
  EXPECT_EQ(VpnConnectFlow::freeMixedPort(all.first), std::nullopt);
}

TEST_F(ConnectFlowTest, ThePortProbeStopsAtTheLastPort) {
  // Past 65535 a port number wraps to 0, which any bind accepts: the probe must not go there.
  HeldPorts last = HeldPorts::top(65534);
  if (!last.first) GTEST_SKIP() << "ports 65534-65535 are in use on this machine";
  EXPECT_EQ(VpnConnectFlow::freeMixedPort(65534), std::nullopt);
  EXPECT_EQ(VpnConnectFlow::freeMixedPort(65535), std::nullopt);
}

TEST_F(ConnectFlowTest, ADisconnectDuringThePreparationCancelsAndNoTunnelStartsAfterIt) {
  api_.close();
  auto& c = make();
  // The bundle fetch is still out: the flow waits inside the preparation.
  TaskProbe<void> attempt(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return api_.calls == 1; }));
  EXPECT_EQ(c.status(), VpnStatus::connecting);
  // Sign-out, a kicked device and quit all end here.
  TaskProbe<void> stop(VpnSessionController::disconnectIfActive());
  ASSERT_TRUE(waitFor([&] { return stop.done(); }));
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  api_.open();
  ASSERT_TRUE(waitFor([&] { return attempt.done(); }));
  pumpEvents();
  clock_.advance(2'000);
  EXPECT_EQ(host_.count("start"), 0) << "no tunnel after the cancel";
  EXPECT_EQ(host_.count("stop"), 0) << "the bridge was never asked";
  EXPECT_EQ(c.status(), VpnStatus::disconnected);
  EXPECT_TRUE(reporter_.reports.isEmpty()) << reporter_.reports.join(',').toStdString();
}

TEST_F(ConnectFlowTest, ANewerConnectWinsOverOneStillPreparing) {
  api_.close();
  auto& c = make();
  TaskProbe<void> first(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return api_.calls == 1; }));
  TaskProbe<void> second(c.connectGuarded());
  api_.open();
  ASSERT_TRUE(waitFor([&] { return first.done() && host_.pending("start") > 0; }));
  pumpEvents();
  EXPECT_EQ(host_.count("start"), 1) << "one start for two presses";
}

TEST_F(ConnectFlowTest, AConnectDuringTheErrorDisplayStartsACleanAttempt) {
  nodes_.selected = 42;
  auto& c = make();
  // A failed attempt that no failure answer handles: the host declines "prepare".
  host_.autoReply("prepare", EncodableValue(false));
  TaskProbe<void> failed(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return c.status() == VpnStatus::error; }));
  pumpEvents();
  EXPECT_EQ(reporter_.reports, QStringList{"status_drop|prepare declined"});

  // Pressed again inside the 800 ms display, while this attempt still waits for its bundle.
  api_.close();
  host_.autoReply("prepare", EncodableValue(true));
  TaskProbe<void> again(c.connectGuarded());
  ASSERT_TRUE(waitFor([&] { return api_.calls == 2; }));
  EXPECT_EQ(c.status(), VpnStatus::connecting);
  clock_.advance(800);  // the old attempt's display ends: its disconnected is not this attempt's
  pumpEvents();
  EXPECT_EQ(c.status(), VpnStatus::connecting);
  EXPECT_EQ(reporter_.reports, QStringList{"status_drop|prepare declined"}) << "no second drop";

  api_.open();
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  host_.reply("start");
  host_.sendStatus("connected");
  ASSERT_TRUE(waitFor([&] { return c.status() == VpnStatus::connected; }));
  pumpEvents();
  EXPECT_EQ(reporter_.reports, (QStringList{"status_drop|prepare declined", "connected|-"}));
  EXPECT_TRUE(failed.done());
}

}  // namespace
}  // namespace vosk::test

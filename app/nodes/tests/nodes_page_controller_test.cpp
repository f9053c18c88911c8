// The nodes tab's controller: the gate and throttles in front of the probes, the group ping and
// its cancel, the speed test's checks, switching with and without a connection, the two
// preferences and the optimizer's country queries.
#include "app/nodes/tests/nodes_page_fixture.h"

using namespace vosk;
using namespace vosk::test;

namespace {

class NodesPageTest : public NodesPageFixture {};

TEST_F(NodesPageTest, EveryProbeActionIsRefusedWhileTheVpnRunsOrTheGateBlocks) {
  for (VpnStatus s : {VpnStatus::connected, VpnStatus::connecting, VpnStatus::disconnecting}) {
    status = s;
    ui.toasts.clear();
    runTask(page->pingNode(node(1)));
    runTask(page->pingCountry("JP"));
    runTask(page->optimizeCountry("US"));
    runTask(page->speedTestNode(node(1)));
    EXPECT_EQ(toasts(), (QStringList{"nodes.ping.blocked.connected", "nodes.ping.blocked.connected",
                                     "nodes.ping.blocked.connected", "nodes.speedtest.blocked.connected"}))
        << int(s);
  }
  EXPECT_EQ(probes.pingCalls, 0);
  EXPECT_EQ(gate.calls, 0);  // the connection is told before the subscription is checked
  EXPECT_TRUE(ui.confirms.empty());

  // A failed connection counts as down; the subscription gate then decides.
  status = VpnStatus::error;
  gate.blocked = true;
  runTask(page->pingNode(node(1)));
  runTask(page->pingCountry("JP"));
  EXPECT_EQ(gate.calls, 2);
  EXPECT_EQ(probes.pingCalls, 0);
  // Its dialogs lead where the tab's wiring says.
  gate.lastActions.openPlansTab();
  EXPECT_EQ(calls, QStringList{"plans"});

  gate.blocked = false;
  runTask(page->pingNode(node(1)));
  EXPECT_EQ(probes.pingCalls, 1);
  EXPECT_EQ(servers->latencyOf(1), 41);
}

TEST_F(NodesPageTest, SingleAndGroupPingsKeepTheirOwnCooldowns) {
  runTask(page->pingNode(node(1)));
  clock.advance(12'400);
  runTask(page->pingNode(node(1)));
  EXPECT_EQ(toasts(), QStringList{"nodes.cooldown seconds=17"});
  runTask(page->pingNode(node(2)));  // another node pings at once
  EXPECT_EQ(probes.pingCalls, 2);
  clock.advance(17'600);  // 30 s after the first
  runTask(page->pingNode(node(1)));
  EXPECT_EQ(probes.pingCalls, 3);

  // One clock for every country's group ping; the last second shows 0.
  runTask(page->pingCountry("JP"));
  const int afterGroup = probes.pingCalls;
  EXPECT_EQ(afterGroup, 3 + 2);  // the two sealed JP nodes
  ui.toasts.clear();
  clock.advance(59'000);
  runTask(page->pingCountry("DE"));
  clock.advance(600);
  runTask(page->pingCountry("DE"));
  EXPECT_EQ(toasts(), (QStringList{"nodes.cooldown seconds=1", "nodes.cooldown seconds=0"}));
  EXPECT_EQ(probes.pingCalls, afterGroup);
  clock.advance(400);
  runTask(page->pingCountry("DE"));
  EXPECT_EQ(probes.pingCalls, afterGroup + 1);

  // A failed probe still took its turn: the cooldown starts before the probe.
  probes.failPing = true;
  clock.advance(30'000);
  runTask(page->pingNode(node(6)));
  ui.toasts.clear();
  runTask(page->pingNode(node(6)));
  EXPECT_EQ(toasts(), QStringList{"nodes.cooldown seconds=30"});
}

TEST_F(NodesPageTest, AGroupPingCoversTheCountryAndStopsOnCancel) {
  // Held replies: the test answers each probe.
  probes.pingAnswer = nullptr;
  QStringList pinging;
  QObject::connect(page.get(), &NodesPageController::pingingCountryChanged, [&] { pinging << page->pingingCountryText(); });
  TaskProbe<void> us(page->pingCountry("US"));
  ASSERT_TRUE(detail::spinUntil([&] { return !probes.held.empty(); }, 2000));
  EXPECT_EQ(page->pingingCountry(), "US");
  // Both the plain node and its optimized copy are probed, at most three at a time.
  while (!us.done()) {
    if (!probes.held.empty()) probes.releaseOne(Json::array({Json{{"ms", 20}, {"error", ""}}}));
    pumpEvents();
  }
  EXPECT_EQ(probes.pingCalls, 2);
  EXPECT_EQ(servers->latencyOf(-5), 10);
  EXPECT_EQ(pinging, (QStringList{"US", ""}));

  // Cancelled after the first answer: the probes in flight end, no new one starts.
  QList<ServerNode> many;
  for (qint64 id = 10; id < 20; ++id) many << sampleNode(id, "FR", "Paris " + QString::number(id));
  servers->setNodesForTest(many);
  clock.advance(60'000);
  TaskProbe<void> fr(page->pingCountry("FR"));
  ASSERT_TRUE(detail::spinUntil([&] { return probes.held.size() == 3; }, 2000));
  page->cancelPing();
  EXPECT_TRUE(page->cancellingPing());
  while (!fr.done()) {
    if (!probes.held.empty()) probes.releaseOne(Json::array({Json{{"ms", 20}, {"error", ""}}}));
    pumpEvents();
  }
  EXPECT_EQ(probes.pingCalls, 2 + 3);
  EXPECT_FALSE(page->pingingCountry());
  EXPECT_FALSE(page->cancellingPing());
  page->cancelPing();  // nothing runs: nothing to cancel
  EXPECT_FALSE(page->cancellingPing());
}

TEST_F(NodesPageTest, ASpeedTestAsksFirstAndRunsOneAtATime) {
  ui.answerConfirm(false);
  runTask(page->speedTestNode(node(1)));
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, "nodes.speedtest");
  EXPECT_EQ(ui.confirms[0].body, "nodes.speedtest.confirm mb=20");
  EXPECT_TRUE(speed->results().isEmpty());

  ui.answerConfirm(true);
  runTask(page->speedTestNode(node(1)));
  EXPECT_EQ(speed->results().value(1).speed, 3'000'000);

  probes.speedReply = "hold";
  ui.answerConfirm(true);
  TaskProbe<void> running(page->speedTestNode(node(2)));
  ASSERT_TRUE(detail::spinUntil([&] { return speed->testing().has_value(); }, 2000));
  runTask(page->speedTestNode(node(6)));
  EXPECT_EQ(toasts(), QStringList{"nodes.speedtest.busy"});
  EXPECT_EQ(ui.confirms.size(), 3u);  // no question while another test runs
  probes.releaseOne(Json{{"speed_bps", 500'000}});
  ASSERT_TRUE(detail::spinUntil([&] { return running.done(); }, 2000));
  EXPECT_EQ(speed->results().value(2).speed, 1'500'000);
}

TEST_F(NodesPageTest, SwitchingReconnectsOnlyARunningConnection) {
  // The selected node again: nothing at all.
  status = VpnStatus::connected;
  runTask(page->switchTo(node(1)));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(toasts().isEmpty());

  // Down: only the selection changes (and is remembered).
  status = VpnStatus::disconnected;
  runTask(page->switchTo(node(2)));
  EXPECT_EQ(servers->selectedNode()->id, 2);
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 2);
  EXPECT_TRUE(calls.isEmpty());

  // Up (or starting): home tab after 300 ms, the disconnect, 200 ms, the new connect, and the
  // success once it is connected.
  struct Case {
    VpnStatus before;
    VpnStatus outcome;
    qint64 to;
    bool switched;
  };
  for (const Case& c : {Case{VpnStatus::connected, VpnStatus::connected, 6, true},
                        Case{VpnStatus::connecting, VpnStatus::connecting, 1, true},
                        Case{VpnStatus::connected, VpnStatus::error, 4, false}}) {
    status = c.before;
    connectOutcome = c.outcome;
    calls.clear();
    ui.toasts.clear();
    const qint64 t0 = clock.monotonicMs();
    TaskProbe<void> sw(page->switchTo(node(c.to)));
    EXPECT_EQ(toasts(), QStringList{"nodes.switching name=" + node(c.to).name});
    clock.advance(300);
    clock.advance(200);
    ASSERT_TRUE(sw.done());
    const auto at = [t0](qint64 ms) { return "@" + QString::number(t0 + ms); };
    EXPECT_EQ(calls, (QStringList{"tab0" + at(300), "disconnect" + at(300), "connect" + at(500)}));
    EXPECT_EQ(toasts().size(), c.switched ? 2 : 1);
    if (c.switched) EXPECT_EQ(toasts().last(), "nodes.switched name=" + node(c.to).name);
    EXPECT_EQ(servers->selectedNode()->id, c.to);
  }
}

TEST_F(NodesPageTest, PreferencesStartFromStorageAndAreWrittenBack) {
  EXPECT_TRUE(page->autoSwitch());  // unset: on
  EXPECT_FALSE(page->sortByLatency());
  runTask(page->setAutoSwitch(false));
  runTask(page->setSortByLatency(true));
  page = makePage();
  EXPECT_FALSE(page->autoSwitch());
  EXPECT_TRUE(page->sortByLatency());
  EXPECT_FALSE(storage->readBool(NodesPageController::kAutoSwitchKey, true));
  EXPECT_TRUE(storage->readBool(NodesPageController::kSortKey, false));

  // One country open at a time; the open one closes on a second tap.
  page->toggleCountry("JP");
  page->toggleCountry("US");
  EXPECT_EQ(page->expandedCountry(), "US");
  page->toggleCountry("US");
  EXPECT_FALSE(page->expandedCountry());
}

TEST_F(NodesPageTest, OnlyCountriesWithAContentDeliveryNodeCanBeOptimized) {
  EXPECT_TRUE(page->countryHasCdnNode("US"));
  EXPECT_FALSE(page->countryHasCdnNode("JP"));
  // An empty provider text still names one.
  ServerNode de = sampleNode(6, "DE", "Frankfurt");
  de.cdnProvider = QString();
  servers->setNodesForTest({sampleNode(1, "JP", "Tokyo"), de});
  EXPECT_TRUE(page->countryHasCdnNode("DE"));
  // Without the optimizer or with the remote flag off, no country is offered.
  EXPECT_FALSE(page->firstCdnCountry({"JP", "DE"}));
  EXPECT_FALSE(page->cdnOptimizeEnabled());
}

}  // namespace

// The nodes tab's controller and sheets against the local provider, probing through the host's
// own plugin and the stand-in core: the list loads into the page, a country's latency test and a
// node's speed test measure for real, a switch is remembered, the export sheet copies the
// account's link, the find-best sheet picks a node, and the optimizer's copy joins the list.
#include "app/foundation/build_settings.h"
#include "app/nodes/cdn_range_policy.h"
#include "app/nodes/find_best_sheet.h"
#include "app/nodes/node_export_sheet.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/nodes/tests/loopback_download.h"
#include "app/nodes/tests/server_list_fixture.h"
#include "app/vpn/host_probe_channel.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "sim/provider/routes/cdn_routes.h"

#include <QTcpServer>

using namespace vosk;
using namespace vosk::test;

namespace {

class ProviderNodesPageTest : public ServerListFixture {
 protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    BuildSettings::setOverride(QString::fromLatin1(CdnRangePolicy::kAllowLoopbackSetting), true);
    // The speed test's download: a loopback server of this test.
    ASSERT_TRUE(download.listening());
    BuildSettings::setOverride(QString::fromLatin1(NodeSpeedService::kDefaultUrlSetting), download.url().toStdString());
    // JP: nodes 1, 10 and 28 listen, 19 is dead (its port was free a moment ago).
    for (qint64 id : {1, 10, 28}) {
      auto listener = std::make_unique<QTcpServer>();
      ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
      providerNodes()[size_t(id - 1)]["port"] = listener->serverPort();
      listeners.push_back(std::move(listener));
    }
    {
      QTcpServer gone;
      ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
      providerNodes()[18]["port"] = gone.serverPort();
    }
    prober->setStackForTest(NetworkStack::v4Only);
    NodePingService::Dependencies pingDeps;
    pingDeps.servers = controller.get();
    pingDeps.channel = &probes;
    ping = std::make_unique<NodePingService>(std::move(pingDeps));
    speed = std::make_unique<NodeSpeedService>(&probes);
    NodesPageController::Dependencies deps;
    deps.servers = controller.get();
    deps.ping = ping.get();
    deps.speed = speed.get();
    deps.optimizer = cdn.get();
    deps.prober = prober.get();
    deps.storage = storage.get();
    deps.clock = &clock;
    page = std::make_unique<NodesPageController>(std::move(deps));
  }
  void TearDown() override {
    page.reset();
    BuildSettings::clearOverrides();
    ServerListFixture::TearDown();
  }
  ServerNode node(qint64 id) const { return *page->nodeById(id); }

  LoopbackDownload download{2'000'000};
  PluginHost host;
  HostProbeChannel probes{host.app()};
  std::vector<std::unique_ptr<QTcpServer>> listeners;
  std::unique_ptr<NodePingService> ping;
  std::unique_ptr<NodeSpeedService> speed;
  std::unique_ptr<NodesPageController> page;
};

TEST_F(ProviderNodesPageTest, MeasuresSwitchesAndExportsThroughTheRealServices) {
  EXPECT_EQ(page->status(), PageState::idle);
  runTask(page->refreshTask());
  EXPECT_EQ(page->status(), PageState::loaded);
  EXPECT_EQ(page->nodeCount(), 36);
  EXPECT_FALSE(page->hasLatency());

  runTask(page->pingCountry("JP"));
  for (qint64 id : {1, 10, 28}) {
    ASSERT_TRUE(controller->latencyOf(id)) << id;
    EXPECT_GE(*controller->latencyOf(id), 1) << id;
  }
  EXPECT_TRUE(controller->failedIds().contains(19));
  EXPECT_TRUE(page->hasLatency());

  // A download through node 1 (tripled as the application counts it).
  ui.answerConfirm(true);
  runTask(page->speedTestNode(node(1)), 60'000);
  EXPECT_GT(speed->results().value(1).speed, 0);

  runTask(page->switchTo(node(10)));
  EXPECT_EQ(controller->selectedNode()->id, 10);
  runTask(storage->flushed());
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 10);

  // The account's subscription link, with the provider's 30-minute limit.
  SubscribeUrlApi api(&stack->api());
  QStringList clipboard;
  NodeExportSheet sheet(&api, [&](const QString& text) { clipboard << text; });
  runTask(sheet.loadSubscribeUrl());
  ASSERT_TRUE(sheet.hasLink());
  EXPECT_TRUE(sheet.subscribeUrl()->subscribeUrl.startsWith(server.baseUrl() + "/s/"));
  EXPECT_EQ(sheet.subscribeUrl()->ttlMinutes, 30);
  sheet.copyLink();
  EXPECT_EQ(clipboard, QStringList{sheet.subscribeUrl()->subscribeUrl});

  // A failed refresh after a good one keeps the list and tells it in a toast.
  sim::Fault broken;
  broken.httpStatus = 500;
  broken.errorCode = "internal_error";
  server.injectFault(kNodes, broken);
  // The page shares a fetch started less than 30 s ago: the next is a new one.
  clock.advance(30'000);
  runTask(page->refreshTask());
  EXPECT_EQ(page->status(), PageState::loaded);
  EXPECT_EQ(page->nodeCount(), 36);
  EXPECT_FALSE(page->hasError());
}

TEST_F(ProviderNodesPageTest, FindBestPicksAListeningNodeOfTheCountry) {
  runTask(controller->refresh());
  FindBestSheet::resetCooldownsForTest();
  FindBestSheet::Dependencies deps;
  deps.servers = controller.get();
  deps.ping = ping.get();
  deps.speed = speed.get();
  deps.clock = &clock;
  FindBestSheet sheet(std::move(deps));
  sheet.pickCountry("JP");
  EXPECT_EQ(sheet.candidateCount(), 4);
  sheet.continueToMode();
  runTask(sheet.start());
  ASSERT_EQ(sheet.step(), FindBestSheet::Step::result);
  ASSERT_TRUE(sheet.best());
  EXPECT_NE(sheet.best()->id, 19);
  EXPECT_EQ(sheet.done(), 4);
}

TEST_F(ProviderNodesPageTest, AnOptimizedCopyJoinsItsCountry) {
  // Edges on 127.0.80.1…3 of one port: the provider's range, pinged on that port, with the
  // speed-test address naming it.
  std::vector<std::unique_ptr<LoopbackDownload>> edges;
  quint16 port = 0;
  for (int i = 1; i <= 3; ++i) {
    auto edge = std::make_unique<LoopbackDownload>(3'000'000, LoopbackDownload::Mode::full,
                                                   QHostAddress(QStringLiteral("127.0.80.%1").arg(i)), port);
    ASSERT_TRUE(edge->listening()) << i;
    port = edge->port();
    edges.push_back(std::move(edge));
  }
  BuildSettings::setOverride(QString::fromLatin1(CdnOptimizer::kPingPortSetting), port);
  sim::CdnRoutes::providers(server) = nlohmann::json::array(
      {{{"key", "cloudflare"},
        {"cidrs", nlohmann::json::array({"127.0.80.0/29"})},
        {"blocked_ips", nlohmann::json::array()},
        {"speed_test_url", "http://speed.cdn.test:" + std::to_string(port) + "/down"}}});
  runTask(controller->refresh());
  EXPECT_TRUE(page->countryHasCdnNode("US"));
  EXPECT_FALSE(page->countryHasCdnNode("JP"));

  runTask(page->optimizeCountry("US"), 60'000);
  ASSERT_EQ(cdn->progress().phase, OptimizePhase::done);
  QList<ServerNode> copies;
  for (const ServerNode& n : controller->nodes())
    if (n.id < 0) copies << n;
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(ServerNode::countryCode(copies[0]), "US");
  EXPECT_TRUE(copies[0].addressOverride->startsWith("127.0.80."));
  // It stands before the country's first node.
  const auto groups = controller->nodesByCountry(false);
  for (const auto& g : groups)
    if (g.code == "US") EXPECT_EQ(g.nodes.first().id, copies[0].id);
  EXPECT_FALSE(cdn->running());
}

}  // namespace

// The whole connect path: the session controller with its real reactions, the bridge, the
// host's VpnPlugin and the stand-in core, to a node the local provider lists, in system-proxy
// mode. A page is fetched through the core's mixed proxy; the provider hears "connected"; the
// fault table checks that the system proxy never ends at a dead port.
#include <QDir>
#include <QHostAddress>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>

#include "app/foundation/local_storage.h"
#include "app/service/data/node_api.h"
#include "app/service/data/node_repository.h"
#include "app/service/tests/local_http_server.h"
#include "app/service/tests/service_fixture.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/tests/vpn_reaction_fixture.h"
#include "app/vpn/vpn_reactions.h"
#include "runner/core/tests/plugin_harness.h"
#include "sim/common/sealed_payload.h"

using namespace vosk;
using namespace vosk::test;
using vosk::testing::PluginHarness;
using vosk::testing::SetEnv;

namespace {


// Loopback ports held by other programs.
struct HeldPorts {
  HeldPorts(int from, int count) {
    for (int p = from; p < from + count; ++p) {
      auto server = std::make_unique<QTcpServer>();
      if (server->listen(QHostAddress(QHostAddress::LocalHost), quint16(p))) servers.push_back(std::move(server));
    }
  }
  std::vector<std::unique_ptr<QTcpServer>> servers;
};

// A block of loopback ports for one test alone. The tests of this suite run in separate
// processes at the same time, and one of them holds its whole block: each process keeps a lock
// file on the block it took, so no two share one. The blocks start below the usual ephemeral
// range, where outgoing connections would take ports at random.
class PortBlock {
 public:
  explicit PortBlock(int count) {
    for (int base = 20000; base + count <= 60000; base += count) {
      auto lock = std::make_unique<QLockFile>(
          QDir(QDir::tempPath()).filePath(QStringLiteral("vosk-test-ports-%1.lock").arg(base)));
      if (!lock->tryLock(0)) continue;
      HeldPorts probe(base, count);
      if (int(probe.servers.size()) != count) continue;
      base_ = base;
      lock_ = std::move(lock);
      return;
    }
  }
  int base() const { return base_; }

 private:
  int base_ = 0;
  std::unique_ptr<QLockFile> lock_;
};

class ProviderVpnConnect : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  PortBlock ports{10};
  std::unique_ptr<PluginHost> host;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<VpnSettings> settings;
  NoBundleApi configApi;
  std::unique_ptr<CoreConfigService> coreConfig;
  ListNodeSource nodes;
  std::unique_ptr<VpnSessionController> controller;

  void SetUp() override {
    ServiceFixture::SetUp();
    SetEnv("VOSK_SIM_FAULT", "");
    VpnBridge::forgetSetup();
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    signIn();
    post(kEcho);  // registers the device: reports need its identity
    host = std::make_unique<PluginHost>();
    host->setLiveProxy(PluginHarness::UsersSettings());
    storage = runTask(LocalStorage::open(dirs.support()));
    settings = std::make_unique<VpnSettings>(*storage);
    settings->load();
    ASSERT_NE(ports.base(), 0);
    runTask(settings->setMixedPort(ports.base()));
    coreConfig = std::make_unique<CoreConfigService>(&configApi);
    coreConfig->loadBuiltInConfigs();

    // A node of the provider's list, as the server list would hold it.
    NodeApi api(&stack->api());
    NodeRepository repository(&api);
    NodeListResult list = runTask(repository.fetch("v4", QString::fromLatin1(sim::kDefaultSealKeyId), std::nullopt));
    ASSERT_FALSE(list.nodes.isEmpty());
    for (const ServerNode& node : list.nodes)
      if (node.isSealed()) nodes.list << node;
    ASSERT_FALSE(nodes.list.isEmpty());
    nodes.selected = nodes.list.first().id;

    controller = makeReactingController(host->app(), *storage, *settings, *coreConfig, nodes, clock);
    runTask(controller->setTunnelMode(TunnelMode::systemProxy));
    ServiceRegistry::instance().putExternal(controller.get());
    host->firstMonitorCycle();
    pumpEvents();
  }
  void TearDown() override {
    SetEnv("VOSK_SIM_FAULT", "");
    ServiceRegistry::instance().remove<VpnSessionController>();
    if (controller) {  // a set-up that stopped early has none
      if (host && host->coreState() != "idle") {
        host->releaseCore();
        TaskProbe<void> stop(controller->bridge().stop());
        spin([&] { return stop.done(); });
      }
      controller->shutdown();
      controller.reset();
    }
    pumpEvents();
    host.reset();
    VpnBridge::forgetSetup();
    ServiceFixture::TearDown();
  }
  static bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); }
  void monitorTick() {
    host->nextMonitorCycle();
    pumpEvents();
  }
  // The host's system proxy points at our live mixed port, or is the user's own again.
  bool proxyIsLiveOrRestored() {
    const auto live = host->liveProxy();
    if (live == PluginHarness::UsersSettings()) return true;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(controller->activeMixedPort().value_or(0)));
    return live == PluginHarness::OurProxy(controller->activeMixedPort().value_or(0)) && probe.waitForConnected(2000);
  }
  QByteArray fetchThroughProxy(const QString& url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                   quint16(controller->activeMixedPort().value_or(0))));
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    spin([&] { return reply->isFinished(); });
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
  }
};

}  // namespace

TEST_F(ProviderVpnConnect, ConnectsToAProviderNodeFetchesThroughTheProxyAndRestoresOnDisconnect) {
  LocalHttpServer web;
  web.handler = [](const SeenRequest&) {
    CannedReply reply;
    reply.body = "hello through the tunnel";
    reply.contentType = "text/plain";
    return reply;
  };
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(spin([&] { return attempt.done(); }));
  monitorTick();
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::connected; }));
  const int port = controller->activeMixedPort().value_or(0);
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(port));
  EXPECT_EQ(fetchThroughProxy(web.baseUrl() + "/page"), "hello through the tunnel");
  ASSERT_TRUE(spin([&] { return server.connectionReports().size() == 1; }));
  EXPECT_EQ(server.connectionReports()[0]["result"], "connected");
  EXPECT_EQ(server.connectionReports()[0]["server_id"], nodes.list.first().id);
  EXPECT_EQ(server.connectionReports()[0]["tunnel"], "systemProxy");

  TaskProbe<void> stop(controller->disconnect());
  ASSERT_TRUE(spin([&] { return stop.done(); }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  EXPECT_EQ(host->coreState(), "idle");
  monitorTick();
  clock.advance(600);
  EXPECT_EQ(controller->status(), VpnStatus::disconnected);
}

TEST_F(ProviderVpnConnect, TheCoreDyingAfterStartLeavesNoDeadPort) {
  SetEnv("VOSK_SIM_FAULT", "crash_after_start");
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(spin([&] { return attempt.done(); })) << enumValueName(controller->status()).toStdString() << " "
      << ui.toastTexts().join('|').toStdString() << " core " << host->coreState();
  monitorTick();
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::connected; }));
  monitorTick();  // this cycle finds the core dead
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::error; })) << enumValueName(controller->status()).toStdString();
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  EXPECT_TRUE(ui.toastTexts().contains("T(notify.vpn.dropped.body)"));
  ASSERT_TRUE(spin([&] { return server.connectionReports().size() >= 2; }));
  EXPECT_EQ(server.connectionReports()[0]["result"], "connected");
  EXPECT_EQ(server.connectionReports()[1]["result"], "session_drop");
  EXPECT_EQ(server.connectionReports()[1]["reason"], "fatal error: unexpected signal during runtime execution");
}

TEST_F(ProviderVpnConnect, AHangingStartEndsAtTheWatchdogWithTheProxyRestored) {
  SetEnv("VOSK_SIM_FAULT", "hang_start");
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(spin([&] { return host->coreState() == "starting"; }));
  // The watchdog and its extension are armed from the host's replies (another thread): time
  // moves only once each is armed.
  ASSERT_TRUE(spin([&] { return clock.hasTimerDueAt(clock.monotonicMs() + 30'000); }));
  clock.advance(30'000);
  ASSERT_TRUE(spin([&] { return clock.hasTimerDueAt(clock.monotonicMs() + 30'000); }));
  clock.advance(30'000);  // one extension while the core's log moved
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::disconnected; }));
  EXPECT_TRUE(ui.toastTexts().contains("T(vpn.connect.timeout)"));
  // The host puts the proxy back at the stop, while the core still hangs in its start.
  ASSERT_TRUE(spin([&] { return host->liveProxy() == PluginHarness::UsersSettings(); }));
  EXPECT_EQ(host->coreState(), "starting");
  host->releaseCore();  // the core gives up at last
  ASSERT_TRUE(spin([&] { return attempt.done(); }));
  ASSERT_TRUE(spin([&] { return host->coreState() == "idle"; }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
}

TEST_F(ProviderVpnConnect, ARefusedPortFailsTheStartWithItsHintAndTheProxyRestored) {
  HeldPorts held(settings->mixedPort(), 10);
  ASSERT_EQ(held.servers.size(), 10u);
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::error; }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  clock.advance(800);
  ASSERT_TRUE(spin([&] { return attempt.done(); }));
  EXPECT_EQ(controller->status(), VpnStatus::disconnected);
  ASSERT_FALSE(ui.toastTexts().isEmpty());
  EXPECT_TRUE(ui.toastTexts().last().startsWith("T(vpn.compat.start_failed)\nT(vpn.compat.port_in_use)"))
      << ui.toastTexts().join('|').toStdString();
  ASSERT_TRUE(spin([&] { return server.connectionReports().size() == 1; }));
  EXPECT_EQ(server.connectionReports()[0]["result"], "tun_failure");
}

TEST_F(ProviderVpnConnect, TheHostQuittingDuringAStartRestoresTheProxy) {
  SetEnv("VOSK_SIM_FAULT", "hang_start");
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(spin([&] { return host->coreState() == "starting"; }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(controller->activeMixedPort().value_or(0)));
  host->quitHost();
  ASSERT_TRUE(spin([&] { return controller->status() == VpnStatus::error; }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
  EXPECT_EQ(host->coreState(), "idle");
  clock.advance(800);
  ASSERT_TRUE(spin([&] { return attempt.done(); }));
  EXPECT_EQ(controller->status(), VpnStatus::disconnected);
}

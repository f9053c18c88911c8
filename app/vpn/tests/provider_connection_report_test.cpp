// The session controller's reports through the real client chain to the local provider: the
// connection report of a connect and of a drop, and the failure-log report with the core's
// recent lines.
#include <QFile>

#include "app/foundation/app_log_files.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/gzip.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/api_debug_log_api.h"
#include "app/service/transport/service_error_classes.h"
#include "app/service/tests/service_fixture.h"
#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_session_hooks.h"
#include "sim/provider/routes/diagnostics_routes.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// A connect flow that hands over a request for node 7 with an IPv4-only plan.
class NodeSevenHooks : public VpnSessionHooks {
 public:
  QCoro::Task<std::optional<PreparedConnect>> prepareConnect(VpnSessionController&) override {
    co_return PreparedConnect{makeRequest(TunnelMode::tun, 2080), StackPlan{CoreStack::v4, false}};
  }
  std::optional<qint64> selectedNodeId() override { return 7; }
};

class ProviderConnectionReports : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  QtChannels channels;
  FakeVpnHost host{channels.host()};
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<ApiDebugLogApi> logApi;
  std::unique_ptr<DiagnosticsService> diagnostics;
  std::unique_ptr<VpnSessionController> controller;

  void SetUp() override {
    ServiceFixture::SetUp();
    registerServiceErrorClasses();
    VpnBridge::forgetSetup();
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    signIn();
    post(kEcho);  // registers the device: reports need its identity
    storage = runTask(LocalStorage::open(dirs.support()));
    logApi = std::make_unique<ApiDebugLogApi>(&stack->api());
    diagnostics = std::make_unique<DiagnosticsService>(storage.get(), logApi.get());
    ServiceRegistry::instance().putExternal<DiagnosticsService>(diagnostics.get());

    VpnSessionController::Dependencies deps;
    deps.storage = storage.get();
    deps.messenger = channels.app();
    deps.clock = &clock;
    deps.hooks = std::make_shared<NodeSevenHooks>();
    deps.isForeground = [] { return true; };
    controller = std::make_unique<VpnSessionController>(std::move(deps));
    controller->start();
  }
  void TearDown() override {
    ServiceRegistry::instance().remove<DiagnosticsService>();
    controller->shutdown();
    controller.reset();
    pumpEvents();
    diagnostics.reset();
    AppLogFiles::closeDailyLog();
    VpnBridge::forgetSetup();
    ServiceFixture::TearDown();
  }
  static bool waitFor(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }
};

}  // namespace

TEST_F(ProviderConnectionReports, AConnectAndADropReachTheProviderWithTheirFields) {
  TaskProbe<void> attempt(controller->connectGuarded());
  ASSERT_TRUE(waitFor([&] { return host.pending("setup") > 0; }));
  host.reply("setup");
  ASSERT_TRUE(waitFor([&] { return host.pending("start") > 0; }));
  host.reply("start");
  host.sendStatus("connected");
  ASSERT_TRUE(waitFor([&] { return server.connectionReports().size() == 1; }));
  nlohmann::json connected = server.connectionReports()[0];
  connected.erase("_device_id");
  EXPECT_EQ(connected, (nlohmann::json{{"server_id", 7}, {"server_type", "v2node"}, {"result", "connected"},
                                       {"routing", "smart"}, {"tunnel", "tun"}, {"region", "global"}, {"stack", "v4"}}));

  // The host loses the tunnel: the drop goes to the provider with the bridge's last error, and
  // the failure log carries the core's lines with their addresses masked.
  host.logs = "core: dial tcp 203.0.113.7:443: i/o timeout";
  clock.advance(2'000);
  host.sendStatus("error", "tun device lost");
  ASSERT_TRUE(waitFor([&] {
    return server.connectionReports().size() == 2 && sim::DiagnosticsRoutes::received(server).size() == 1;
  }));
  const nlohmann::json drop = server.connectionReports()[1];
  EXPECT_EQ(drop["result"], "session_drop");
  EXPECT_EQ(drop["reason"], "tun device lost");
  EXPECT_EQ(drop["server_id"], 7);

  const auto received = sim::DiagnosticsRoutes::received(server);
  EXPECT_EQ(received[0]["kind"], "report");
  EXPECT_EQ(received[0]["reason"], "session_drop");
  QFile file(QString::fromStdString(received[0]["file"].get<std::string>()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString bundle = QString::fromUtf8(Gzip::decompress(file.readAll()).value_or("?"));
  EXPECT_TRUE(bundle.contains("===== core_ring =====\ncore: dial tcp 203.*.*.7:443: i/o timeout\n"))
      << bundle.right(600).toStdString();
  EXPECT_FALSE(bundle.contains("203.0.113.7")) << "an address left the machine";
  EXPECT_TRUE(bundle.contains("trigger: session_drop\nkind: -\nreason: tun device lost\n"));
  EXPECT_TRUE(bundle.contains("elapsed_ms: 2000\ntunnel: tun\nserver_id: 7\n"));
  // The client settles its side of the upload before the services go away.
  ASSERT_TRUE(waitFor([&] { return !diagnostics->busy() && diagnostics->attempts().contains("session_drop"); }));
  EXPECT_TRUE(diagnostics->attempts()["session_drop"]["ok"].get<bool>());
}

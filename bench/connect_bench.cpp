// Click → connected in system-proxy mode (the session controller with its connect flow, the
// bridge, the host's VpnPlugin over the channel layer and the stand-in core), next to the
// stand-in core starting the same configuration by itself; and the resident memory after 1,000
// connect/disconnect cycles next to after the first 10.
//
// The host's monitor reports the core's state once a second in the real program; here its cycle
// is run as soon as the start reply arrived, so the measured time is the client's and the
// core's, not the monitor's period.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <chrono>

#include "app/foundation/local_storage.h"
#include "app/vpn/core_config_api.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/tests/vpn_reaction_fixture.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_reactions.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "app/vpn/vpn_start_request.h"
#include "runner/core/tests/plugin_harness.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

using Steady = std::chrono::steady_clock;


ServerNode benchNode() {
  ServerNode node;
  node.id = 7;
  node.name = QStringLiteral("bench");
  node.country = QStringLiteral("JP");
  node.sealed = Json{{"v", 1}, {"c", "sim-seal-key-1"}, {"e", "eyJob3N0IjoiMTI3LjAuMC4xIn0="}};
  return node;
}

int freePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

long rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); }

// The running client's connection parts over the host and the stand-in core.
struct Scene {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  TempAppDirs dirs;
  PluginHost host;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<VpnSettings> settings;
  NoBundleApi api;
  std::unique_ptr<CoreConfigService> coreConfig;
  ListNodeSource nodes;
  std::unique_ptr<VpnSessionController> controller;

  Scene() {
    VpnBridge::forgetSetup();
    UiHost::setInstance(&ui);
    host.setLiveProxy(vosk::testing::PluginHarness::UsersSettings());
    storage = runTask(LocalStorage::open(dirs.support()));
    settings = std::make_unique<VpnSettings>(*storage);
    settings->load();
    runTask(settings->setMixedPort(freePort()));
    coreConfig = std::make_unique<CoreConfigService>(&api);
    coreConfig->loadBuiltInConfigs();
    nodes.list = {benchNode()};
    nodes.selected = 7;
    controller = makeReactingController(host.app(), *storage, *settings, *coreConfig, nodes, clock);
    runTask(controller->setTunnelMode(TunnelMode::systemProxy));
    host.firstMonitorCycle();
    pumpEvents();
  }
  ~Scene() {
    controller->shutdown();
    controller.reset();
    pumpEvents();
    UiHost::setInstance(nullptr);
    VpnBridge::forgetSetup();
  }
  void connect() {
    TaskProbe<void> attempt(controller->connectGuarded());
    spin([&] { return attempt.done(); });
    host.nextMonitorCycle();
    spin([&] { return controller->status() == VpnStatus::connected; });
  }
  void disconnect() {
    TaskProbe<void> stop(controller->disconnect());
    spin([&] { return stop.done(); });
    host.nextMonitorCycle();
    pumpEvents();
    clock.advance(600);
    spin([&] { return controller->status() == VpnStatus::disconnected; });
  }
};

void BM_ClickToConnected(benchmark::State& state) {
  Scene scene;
  scene.connect();  // the one-time set-up of the core is not a click's cost
  scene.disconnect();
  for (auto _ : state) {
    const auto started = Steady::now();
    scene.connect();
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - started).count());
    if (scene.controller->status() != VpnStatus::connected) state.SkipWithError("did not connect");
    scene.disconnect();
  }
}
BENCHMARK(BM_ClickToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The stand-in core alone: vosk_start of the configuration the flow builds, then vosk_stop.
void BM_CoreStartAlone(benchmark::State& state) {
  TempAppDirs dirs;
  CoreLibrary core(VOSK_SIM_CORE_PATH, std::chrono::seconds(20));
  core.WaitLoaded();
  core.Setup(dirs.support().toStdString(), dirs.support().toStdString());
  VpnStartRequest request;
  NoBundleApi api;
  CoreConfigService configs(&api);
  configs.loadBuiltInConfigs();
  request.serverId = 7;
  request.name = QStringLiteral("bench");
  request.sealed = nlohmann::json::parse(benchNode().sealed->dump());
  request.baseConfigJson = configs.baseConfigFor(CoreRegion::global, CoreStack::dual).value_or(QString());
  request.tunnelMode = TunnelMode::systemProxy;
  request.mixedPort = freePort();
  const std::string config = request.toCoreConfig(dirs.support());
  for (auto _ : state) {
    const auto started = Steady::now();
    const int code = core.Start(config);
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - started).count());
    if (code != 0) state.SkipWithError(core.LastError().c_str());
    core.Stop();
  }
}
BENCHMARK(BM_CoreStartAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Resident memory after the first 10 cycles and after 1,000 (counters in KiB).
void BM_ConnectCyclesRss(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      scene.connect();
      scene.disconnect();
    }
    const long after10 = rssKb();
    for (int i = 10; i < 1000; ++i) {
      scene.connect();
      scene.disconnect();
    }
    const long after1000 = rssKb();
    state.counters["rss_kb_after_10"] = double(after10);
    state.counters["rss_kb_after_1000"] = double(after1000);
    state.counters["growth_pct"] = after10 > 0 ? 100.0 * double(after1000 - after10) / double(after10) : 0;
  }
}
BENCHMARK(BM_ConnectCyclesRss)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

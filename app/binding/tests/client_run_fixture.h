#pragma once
// The real client (bootstrap, root, route bindings, app-wide services, boot) in an offscreen
// window, against the local provider server that it finds through the settings file alone.
#include <QDir>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/binding/app_binding.h"
#include "app/binding/app_client.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/app_config.h"
#include "app/foundation/app_log_files.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/service_registry.h"
#include "app/service/endpoint_health.h"
#include "app/service/http_client.h"
#include "app/service/service_error_classes.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/quick_bootstrap_host.h"
#include "app/vpn/region_service.h"
#include "sim/provider/provider_server.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {

class ClientRunFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  TempAppDirs dirs;
  sim::ProviderServer server;
  FakeConnectivityWatcher watcher;
  SilentMessenger messenger;
  QByteArray previousEnv;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  QuickBootstrapHost* host = nullptr;

  void SetUp() override {
    registerServiceErrorClasses();
    ClockCheck::resetForTest();
    EndpointHealth::instance().resetForTest();
    server.setClock(&clock);
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(server.startDiscovery());
    previousEnv = qgetenv(BuildSettings::kEnvVar);
    const QString settings = QDir(dirs.root()).filePath("client-settings.json");
    ASSERT_TRUE(server.writeSettingsFile(settings));
    qputenv(BuildSettings::kEnvVar, settings.toUtf8());
    BuildSettings::reload();
    // Nothing leaves the loopback: no time servers, stack probe targets or error reporter.
    BuildSettings::setOverride(BuildSettings::kNtpServers, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kStackProbeV4Targets, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kStackProbeV6Targets, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kReporterEndpoint, "");
  }

  void TearDown() override {
    detail::spinUntil([] { return HttpClient::inFlight() == 0; }, 5000);
    delete host;
    host = nullptr;
    window.reset();
    engine.reset();
    pumpEvents();
    AppRoutes::clearBindings();
    ServiceRegistry::instance().clear();
    AppLogFiles::closeDailyLog();
    if (previousEnv.isEmpty()) qunsetenv(BuildSettings::kEnvVar);
    else qputenv(BuildSettings::kEnvVar, previousEnv);
    BuildSettings::clearOverrides();
    BuildSettings::reload();
    EndpointHealth::instance().resetForTest();
    AppConfig::reset();
  }

  // Starts the client as the application's entry does, with the fakes above.
  void launch() {
    engine = std::make_unique<QQmlEngine>();
    window = std::make_unique<QQuickWindow>();
    host = new QuickBootstrapHost(engine.get(), window.get(), {});
    AppClient::Options options;
    options.messenger = &messenger;
    options.watcher = &watcher;
    options.bound = [](AppBinding&) {
      if (auto* regions = ServiceRegistry::instance().find<RegionService>())
        regions->setEchoProbe([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    };
    AppClient::install(*host, std::move(options));
    host->start();
  }

  QString route() const { return host ? host->uiHost().currentRoute() : QString(); }

  // Runs events, moving the fake clock along with the loopback I/O, until `done` (bounded in
  // real time).
  bool until(const std::function<bool()>& done, int rounds = 600) {
    for (int round = 0; round < rounds && !done(); ++round) {
      detail::spinUntil(done, 10);
      if (!done()) clock.advance(100);
    }
    return done();
  }
};

}  // namespace vosk::test

#pragma once
// The real client (bootstrap, root, route bindings, app-wide services, boot) in an offscreen
// window, against the local provider server that it finds through the settings file alone.
#include <QCoreApplication>
#include <functional>
#include <QDir>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/account/login_controller.h"
#include "app/binding/app_binding.h"
#include "app/binding/app_client.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/app_config.h"
#include "app/foundation/app_log_files.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/transport/http_client.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/transport/service_error_classes.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/quick_bootstrap_host.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/vpn/region_service.h"
#include "sim/provider/demo_data.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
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
  LoopbackSettings settings;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  QuickBootstrapHost* host = nullptr;
  bool providerFolder = false;  // the provider keeps its demo data and uploads in a folder
  BinaryMessenger* hostMessenger = nullptr;  // the host's channels; none answer without one
  QStringList arguments;  // the process arguments the entry hands over ("--minimized")

  // The host folders of the run's own (the desktop shell's hand-off folder lies there), so that
  // nothing reaches the user's own client.
  void ownHostFolders() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) previousEnv.emplace_back(name, qgetenv(name));
    const QDir root(dirs.root());
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toUtf8());
  }
  std::vector<std::pair<const char*, QByteArray>> previousEnv;
  QStringList launchArguments;               // the process arguments of the next launch
  std::function<void(QQmlEngine&)> engineReady;  // runs on each launch's engine before the client starts

  void SetUp() override {
    ownHostFolders();
    registerServiceErrorClasses();
    ClockCheck::resetForTest();
    EndpointHealth::instance().resetForTest();
    server.setClock(&clock);
    if (providerFolder) ASSERT_TRUE(server.openDataDir(QDir(dirs.root()).filePath("provider")));
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(server.startDiscovery());
    ASSERT_TRUE(settings.apply(server, dirs.root()));
  }

  void TearDown() override {
    settleExchanges();
    delete host;
    host = nullptr;
    window.reset();
    engine.reset();
    pumpEvents();
    // Outside an event loop the objects the views let go of with deleteLater() (repeater
    // delegates among them) wait here; left for the application's end they outlive the fonts.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppRoutes::clearBindings();
    ServiceRegistry::instance().clear();
    AppLogFiles::closeDailyLog();
    EndpointHealth::instance().resetForTest();
    AppConfig::reset();
    for (const auto& [name, value] : previousEnv) {
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }

  // Starts the client as the application's entry does, with the fakes above.
  void launch() {
    engine = std::make_unique<QQmlEngine>();
    if (engineReady) engineReady(*engine);
    window = std::make_unique<QQuickWindow>();
    host = new QuickBootstrapHost(engine.get(), window.get(), arguments);
    AppClient::Options options;
    options.messenger = hostMessenger ? hostMessenger : &messenger;
    options.watcher = &watcher;
    options.window = window.get();
    options.arguments = launchArguments;
    options.bound = [](AppBinding&) {
      if (auto* regions = ServiceRegistry::instance().find<RegionService>())
        regions->setEchoProbe([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    };
    AppClient::install(*host, std::move(options));
    host->start();
  }

  // Stops the client and starts it again over the same folders: the next run of the program.
  void relaunch() {
    settleExchanges();
    delete host;
    host = nullptr;
    pumpEvents();
    AppRoutes::clearBindings();
    ServiceRegistry::instance().clear();
    launch();
  }

  // From the first start to the sign-in route: the onboarding left, the consent accepted.
  void bootToSignIn() {
    launch();
    ASSERT_TRUE(until([&] { return route() == "/onboarding"; })) << route().toStdString();
    AppRoutes::finishOnboarding();
    ASSERT_TRUE(answerDialog(true)) << route().toStdString();
    ASSERT_TRUE(until([&] { return route() == "/login"; })) << route().toStdString();
  }

  // The demo account's sign-in as an earlier run of the client leaves it: the token the
  // provider issued, kept in the secure store.
  void rememberSignIn(const QString& token = QStringLiteral("tok-remembered")) {
    ASSERT_TRUE(sim::Accounts::bindDemoToken(server, token));
    runTask(ServiceRegistry::instance().find<SecureStorage>()->saveToken(token));
  }

  // The sign-in screen's form with the demo account (its password lives in the provider's data
  // folder: set `providerFolder`).
  void signInOnTheScreen() {
    auto* login = ServiceRegistry::instance().find<LoginController>();
    ASSERT_NE(login, nullptr);
    login->setEmail(QString::fromLatin1(sim::DemoData::kDemoEmail));
    login->setPassword(sim::DemoData::demoPassword(server));
    login->submit();
    ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  }

  QString route() const { return host ? host->uiHost().currentRoute() : QString(); }

  // Waits for a dialog and answers it as its buttons would (the legal consent at a first start).
  bool answerDialog(bool confirm) {
    bool answered = false;
    return until([&] { return answered || (answered = answerTopDialog(confirm)); });
  }
  bool answerTopDialog(bool confirm) {
    auto* dialog = host ? qobject_cast<AppDialogController*>(host->uiHost().topPopup()) : nullptr;
    if (!dialog || dialog->isClosed()) return false;
    if (confirm)
      dialog->confirmPressed();
    else
      dialog->cancelPressed();
    return true;
  }

  // The first shown item of the window, depth first, that `hit` accepts, once there is one.
  QQuickItem* shownItem(const std::function<bool(QQuickItem*)>& hit) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (found || !item->isVisible()) return;
      if (hit(item)) {
        found = item;
        return;
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    until([&] {
      walk(window->contentItem());
      return found != nullptr;
    });
    return found;
  }

  // Runs events, moving the fake clock along with the loopback I/O, until `done` (bounded in
  // real time); the clock never moves while an exchange is on its way.
  bool until(const std::function<bool()>& done, int guardMs = 30'000) {
    return driveBetweenRequests(clock, done, 100, 10, guardMs);
  }
};

}  // namespace vosk::test

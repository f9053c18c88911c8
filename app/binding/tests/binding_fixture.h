#pragma once
// The initial binding against the local provider server, on private data folders and a fake clock.
#include "app/binding/app_binding.h"
#include "app/foundation/app_config.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/service/discovery/endpoint_health.h"
#include "runner/core/channel/binary_messenger.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace vosk::test {

// A host without handlers: every message gets the empty reply.
class SilentMessenger final : public BinaryMessenger {
 public:
  void Send(const std::string&, const uint8_t*, size_t, BinaryReply reply) const override {
    if (reply) reply(nullptr, 0);
  }
  void SetMessageHandler(const std::string&, BinaryMessageHandler) override {}
};

// The provider's settings file as the client's, with nothing outside the loopback: no time
// servers, stack probe targets or error reporter. The previous settings come back with its end.
class LoopbackSettings {
 public:
  ~LoopbackSettings() {
    if (!applied_) return;
    if (previous_.isEmpty())
      qunsetenv(BuildSettings::kEnvVar);
    else
      qputenv(BuildSettings::kEnvVar, previous_);
    BuildSettings::clearOverrides();
    BuildSettings::reload();
  }
  bool apply(const sim::ProviderServer& server, const QString& folder) {
    const QString settings = folder + QStringLiteral("/client-settings.json");
    if (!server.writeSettingsFile(settings)) return false;
    if (!applied_) previous_ = qgetenv(BuildSettings::kEnvVar);
    applied_ = true;
    qputenv(BuildSettings::kEnvVar, settings.toUtf8());
    BuildSettings::reload();
    BuildSettings::setOverride(BuildSettings::kNtpServers, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kStackProbeV4Targets, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kStackProbeV6Targets, nlohmann::json::array());
    BuildSettings::setOverride(BuildSettings::kReporterEndpoint, "");
    BuildSettings::setOverride(QStringLiteral("firewall_probe.hosts"), nlohmann::json::array());
    // The home page's quick links ask a favicon service for their icons: a closed loopback port.
    BuildSettings::setOverride(QStringLiteral("quick_links.favicon_base"), "http://127.0.0.1:9");
    return true;
  }

 private:
  QByteArray previous_;
  bool applied_ = false;
};

class BindingFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  sim::ProviderServer server;
  TempAppDirs dirs;
  FakeUiHost ui;
  FakeFrameClock frames;
  FakeConnectivityWatcher watcher;
  SilentMessenger messenger;
  std::unique_ptr<LocalStorage> local;
  std::unique_ptr<SecureStorage> secure;
  std::unique_ptr<AppBinding> binding;
  BinaryMessenger* hostMessenger = nullptr;  // the host's channels; the silent one without

  // The provider listening, the client's API base on it, and fresh stores.
  void start(AppFlavor flavor) {
    TextLookup::install([](const QString& key, const TextLookup::Params&) { return key; });
    UiHost::setInstance(&ui);
    FrameClock::setInstance(&frames);
    EndpointHealth::instance().resetForTest();
    AppConfig::init(flavor);
    server.setClock(&clock);
    ASSERT_TRUE(server.listen());
    AppConfig::setApiBase(server.baseUrl());
    local = runTask(LocalStorage::open(dirs.support()));
    SealedStoreOptions options;
    options.freshInstall = true;
    options.folder = dirs.support();
    secure = std::make_unique<SecureStorage>(std::make_shared<SealedStore>(options));
  }

  void TearDown() override {
    binding.reset();
    pumpEvents();
    UiHost::setInstance(nullptr);
    FrameClock::setInstance(nullptr);
    TextLookup::install({});
    AppConfig::reset();
  }

  AppBinding& bind() {
    binding = std::make_unique<AppBinding>(local.get(), secure.get());
    binding->setMessenger(hostMessenger ? hostMessenger : &messenger);
    binding->setConnectivityWatcher(&watcher);
    binding->dependencies(ServiceRegistry::instance());
    return *binding;
  }
};

}  // namespace vosk::test

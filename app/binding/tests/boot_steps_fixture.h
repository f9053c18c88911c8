#pragma once
// The production binding over fresh stores against the local provider, with the boot's real
// steps: a boot run, and the bound services after it.
#include "app/binding/app_boot_steps.h"
#include "app/binding/boot_dialogs.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/clock_check.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/transport/http_client.h"
#include "app/vpn/region_service.h"

namespace vosk::test {

class BootStepsTest : public BindingFixture {
 protected:
  LoopbackSettings settings;
  std::unique_ptr<AppBootSteps> steps;
  bool consentGiven = true;  // the consent dialog has its own tests

  void SetUp() override {
    ClockCheck::resetForTest();
    // Not the production flavor: the endpoint is the provider's, no resolution race.
    start(AppFlavor::dev);
    ASSERT_TRUE(settings.apply(server, dirs.root()));

    auto& registry = ServiceRegistry::instance();
    registry.putExternal<LocalStorage>(local.get());
    registry.putExternal<SecureStorage>(secure.get());
    bind();
    if (auto* regions = registry.find<RegionService>())
      regions->setEchoProbe([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    steps = std::make_unique<AppBootSteps>(registry);
    if (consentGiven) runTask(local->write(QString::fromLatin1(BootDialogs::kConsentKey), true));
  }

  void TearDown() override {
    // Requests the boot started and left running (heartbeat, preloads) end on the loopback.
    settleExchanges();
    steps.reset();
    binding.reset();
    ServiceRegistry::instance().remove<SecureStorage>();
    ServiceRegistry::instance().remove<LocalStorage>();
    EndpointHealth::instance().resetForTest();
    BindingFixture::TearDown();
  }

  // Runs the boot, moving the fake clock along between its loopback requests.
  void boot(BootOrchestrator& orchestrator) {
    TaskProbe<void> run(orchestrator.run());
    driveBetweenRequests(clock, [&] { return run.done(); }, 100);
    ASSERT_TRUE(run.done()) << "the boot did not end; status " << orchestrator.status().toStdString()
                            << "; exchanges in flight " << HttpClient::inFlight();
    run.get();
  }
};

}  // namespace vosk::test

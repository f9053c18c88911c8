// A whole boot run over the bound services, against the local provider server.
#include "app/binding/app_binding.h"
#include "app/binding/app_boot_steps.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/app_config.h"
#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/boot_report_store.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/service/boot_connectivity.h"
#include "app/service/endpoint_health.h"
#include "app/service/http_client.h"
#include "app/vpn/region_service.h"
#include "runner/core/channel/binary_messenger.h"
#include "sim/provider/provider_server.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vosk::test {
namespace {

class BootStepsTest : public BindingFixture {
 protected:
  std::unique_ptr<AppBootSteps> steps;

  void SetUp() override {
    ClockCheck::resetForTest();
    // Not the production flavor: the endpoint is the provider's, no resolution race.
    start(AppFlavor::dev);
    useProviderSettings();

    auto& registry = ServiceRegistry::instance();
    registry.putExternal<LocalStorage>(local.get());
    registry.putExternal<SecureStorage>(secure.get());
    bind();
    if (auto* regions = registry.find<RegionService>())
      regions->setEchoProbe([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    steps = std::make_unique<AppBootSteps>(registry);
  }

  void TearDown() override {
    // Requests the boot started and left running (heartbeat, preloads) end on the loopback.
    detail::spinUntil([] { return HttpClient::inFlight() == 0; }, 5000);
    steps.reset();
    binding.reset();
    ServiceRegistry::instance().remove<SecureStorage>();
    ServiceRegistry::instance().remove<LocalStorage>();
    restoreSettings();
    EndpointHealth::instance().resetForTest();
    BindingFixture::TearDown();
  }

  // Runs the boot, moving the fake clock along with the loopback I/O (bounded in real time).
  void boot(BootOrchestrator& orchestrator) {
    TaskProbe<void> run(orchestrator.run());
    for (int round = 0; round < 600 && !run.done(); ++round) {
      detail::spinUntil([&] { return run.done(); }, 10);
      if (!run.done()) clock.advance(100);
    }
    ASSERT_TRUE(run.done()) << "the boot did not end; status " << orchestrator.status().toStdString();
    run.get();
  }
};

TEST_F(BootStepsTest, SignedOutBootRegistersTheDeviceAndEndsOnTheSignInScreen) {
  BootOrchestrator orchestrator(steps.get());
  boot(orchestrator);

  EXPECT_FALSE(orchestrator.failed()) << orchestrator.errorSummary().toStdString();
  EXPECT_EQ(orchestrator.status(), "boot.ready");
  EXPECT_EQ(ui.replaced, QStringList{"/login"});
  EXPECT_EQ(server.countRequests("/api/v1/app/device/register"), 1);
  ASSERT_EQ(server.devices().size(), 1);
  EXPECT_FALSE(server.devices().front().deviceId.isEmpty());
  EXPECT_TRUE(local->readBool(QString::fromLatin1(AppBootSteps::kOnboardingDoneKey)));
  // The redirect is held back only while the boot runs.
  EXPECT_FALSE(ServiceRegistry::instance().find<SessionController>()->suppressLoginRedirect());
  EXPECT_FALSE(QFile::exists(BootReportStore::file()));
}

TEST_F(BootStepsTest, RefusedHandshakeFailsTheBootAndRecordsIt) {
  sim::Fault refused;
  refused.httpStatus = 503;  // a bare error: no service error code
  refused.times = 1000;
  server.injectFault(QStringLiteral("/api/v1/app/handshake/init"), refused);

  BootOrchestrator orchestrator(steps.get());
  boot(orchestrator);

  EXPECT_TRUE(orchestrator.failed());
  EXPECT_EQ(orchestrator.status(), "boot.failed");
  EXPECT_TRUE(ui.replaced.isEmpty());
  EXPECT_TRUE(server.devices().isEmpty());
  const auto lines = BootReportStore::readBootReports(BootReportStore::file());
  ASSERT_EQ(lines.size(), 1);
  // The connection's own progress reached the splash screen: the failure is recorded at the
  // network wait that followed the quick retries.
  EXPECT_EQ(lines[0]["boot_step"], "boot.waitingNetwork");
  EXPECT_GE(server.countRequests("/api/v1/app/handshake/init"), BootConnectivity::kQuickAttempts);
}

}  // namespace
}  // namespace vosk::test

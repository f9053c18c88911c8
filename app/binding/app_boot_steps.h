#pragma once
#include "app/foundation/boot_steps.h"

#include <functional>
#include <memory>

namespace vosk {

class BootConnectivity;
class ServiceRegistry;

// The boot's steps over the app-wide services the binding registered. Each step looks its
// service up when it runs; a service that is not registered leaves its step doing nothing.
// The network steps take the services registered when the first run starts.
class AppBootSteps final : public BootSteps {
 public:
  explicit AppBootSteps(ServiceRegistry& registry);
  ~AppBootSteps() override;
  AppBootSteps(const AppBootSteps&) = delete;
  AppBootSteps& operator=(const AppBootSteps&) = delete;

  static constexpr const char* kOnboardingDoneKey = "onboarding_done";

  // How a refused legal consent ends the process (default: the application's quit path).
  void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

  void resetNetworkWait() override;
  QCoro::Task<void> loadBuiltInConfigs() override;
  void startClockSync() override;
  bool isOffline() override;
  QCoro::Task<void> waitForNetwork() override;
  bool isProduction() override;
  QCoro::Task<void> resolveEndpoint() override;
  QCoro::Task<void> ensureSealKey() override;
  QCoro::Task<void> loadIdentity() override;
  QCoro::Task<void> connectWithRetry() override;
  void startStackProbe() override;
  QCoro::Task<void> restoreSession() override;
  QCoro::Task<void> refreshSiteConfig() override;
  QCoro::Task<void> refreshConfigBundle() override;
  QCoro::Task<void> loadRememberedSignIns() override;
  QCoro::Task<void> ensureLegalConsent() override;
  QCoro::Task<void> detectRegion() override;
  bool hasAuthorization() override;
  void startCoreConfigPreload() override;
  QCoro::Task<void> showUrgentNotice() override;
  QCoro::Task<bool> checkUpdate() override;
  bool signedIn() override;
  QCoro::Task<void> refreshFullBundle() override;
  QCoro::Task<void> refreshUser() override;
  QCoro::Task<void> syncNodesVersion() override;
  void startHeartbeat() override;
  bool hasStore() override;
  QCoro::Task<void> loadStoreCatalog() override;
  QCoro::Task<void> seedRuleSets() override;
  void startRuleSetRefresh() override;
  QCoro::Task<void> markOnboardingDone() override;
  void startDeferredReports() override;
  void startPendingInviteBinding() override;
  void setSuppressLoginRedirect(bool suppress) override;

  bool isClockSkew(const std::exception_ptr& error) override;
  std::optional<nlohmann::ordered_json> raceReport() override;
  void recordBootFailure(const std::exception_ptr& error, const QString& step,
                         const std::optional<nlohmann::ordered_json>& report) override;

  QCoro::Task<void> wipeStores() override;
  void clearSessionForReset() override;
  QCoro::Task<void> clearDeviceIdentity() override;
  void forgetRememberedSignIns() override;

 private:
  BootConnectivity& connectivity();

  ServiceRegistry& registry_;
  std::function<void()> quit_;
  std::unique_ptr<BootConnectivity> connectivity_;
};

}  // namespace vosk

#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

// What one boot run calls on the application's services, one operation per step. The initial
// binding implements it over the app-wide services; tests script it. Steps that report progress
// set the boot status through `setStatus`, which the orchestrator provides.
class BootSteps {
 public:
  virtual ~BootSteps() = default;

  std::function<void(const QString& statusKey)> setStatus;

  // A new run: the network wait may run once again.
  virtual void resetNetworkWait() = 0;
  virtual QCoro::Task<void> loadBuiltInConfigs() = 0;
  virtual void startClockSync() = 0;
  virtual bool isOffline() = 0;
  virtual QCoro::Task<void> waitForNetwork() = 0;
  virtual bool isProduction() = 0;
  virtual QCoro::Task<void> resolveEndpoint() = 0;
  virtual QCoro::Task<void> ensureSealKey() = 0;
  virtual QCoro::Task<void> loadIdentity() = 0;
  virtual QCoro::Task<void> connectWithRetry() = 0;
  // Non-fatal background steps: their failures are logged where they run.
  virtual void startStackProbe() = 0;
  // The session restore, the site configuration, the configuration bundle and the remembered
  // sign-ins, all run to their end; the first failure fails the step.
  virtual QCoro::Task<void> restoreSession() = 0;
  virtual QCoro::Task<void> refreshSiteConfig() = 0;
  virtual QCoro::Task<void> refreshConfigBundle() = 0;
  virtual QCoro::Task<void> loadRememberedSignIns() = 0;
  virtual QCoro::Task<void> ensureLegalConsent() = 0;
  virtual QCoro::Task<void> detectRegion() = 0;
  virtual bool hasAuthorization() = 0;
  virtual void startCoreConfigPreload() = 0;
  virtual QCoro::Task<void> showUrgentNotice() = 0;
  // Shows the update sheet when one is offered; true when the offered update is forced.
  virtual QCoro::Task<bool> checkUpdate() = 0;
  virtual bool signedIn() = 0;
  virtual QCoro::Task<void> refreshFullBundle() = 0;
  virtual QCoro::Task<void> refreshUser() = 0;
  virtual QCoro::Task<void> syncNodesVersion() = 0;  // non-fatal
  virtual void startHeartbeat() = 0;
  virtual bool hasStore() = 0;
  virtual QCoro::Task<void> loadStoreCatalog() = 0;
  virtual QCoro::Task<void> seedRuleSets() = 0;
  virtual void startRuleSetRefresh() = 0;
  virtual QCoro::Task<void> markOnboardingDone() = 0;
  virtual void startDeferredReports() = 0;
  virtual void startPendingInviteBinding() = 0;
  virtual void setSuppressLoginRedirect(bool suppress) = 0;

  // Failure handling.
  virtual bool isClockSkew(const std::exception_ptr& error) = 0;
  virtual std::optional<nlohmann::ordered_json> raceReport() = 0;
  virtual void recordBootFailure(const std::exception_ptr& error, const QString& step,
                                 const std::optional<nlohmann::ordered_json>& report) = 0;

  // The local data reset of the splash screen: both stores wiped, the session cleared with the
  // reason "local_reset" (without the jump to the sign-in screen), the device identity and the
  // remembered sign-ins dropped.
  virtual QCoro::Task<void> wipeStores() = 0;
  virtual void clearSessionForReset() = 0;
  virtual QCoro::Task<void> clearDeviceIdentity() = 0;
  virtual void forgetRememberedSignIns() = 0;
};

}  // namespace vosk

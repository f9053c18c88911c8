/*
 * Lets a boot run in a test without network, storage or waiting. Steps that return a task hand
 * back one that is already finished, yes/no questions answer false, and the remaining steps do
 * nothing. The one thing a test can change is the connection, which throws the exception it is
 * given. A test passes the object to the code that drives the boot and sets that exception before
 * the connection step is reached.
 */
#pragma once
// Boot steps for screens under test: every step succeeds at once unless told otherwise.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/foundation/boot_steps.h"

namespace vosk::test {

// Every step succeeds at once, except the connection when `connectFailure` is set.
struct QuietSteps : BootSteps {
  // Null by default, so the connection succeeds. It is read at the moment of the call, so it can
  // still be set after the object has been handed over.
  std::exception_ptr connectFailure;
  // Has nothing to await, so the task is complete when the call returns and awaiting it does not
  // suspend the caller.
  QCoro::Task<void> ok() { co_return; }
  void resetNetworkWait() override {}
  QCoro::Task<void> loadBuiltInConfigs() override { return ok(); }
  void startClockSync() override {}
  bool isOffline() override { return false; }
  QCoro::Task<void> waitForNetwork() override { return ok(); }
  bool isProduction() override { return false; }
  QCoro::Task<void> resolveEndpoint() override { return ok(); }
  QCoro::Task<void> ensureSealKey() override { return ok(); }
  QCoro::Task<void> loadIdentity() override { return ok(); }
  // Not a coroutine itself: the exception leaves the call directly instead of being stored in a
  // returned task. It is thrown on the first attempt, without a retry.
  QCoro::Task<void> connectWithRetry() override {
    if (connectFailure) std::rethrow_exception(connectFailure);
    return ok();
  }
  void startStackProbe() override {}
  QCoro::Task<void> restoreSession() override { return ok(); }
  QCoro::Task<void> refreshSiteConfig() override { return ok(); }
  QCoro::Task<void> refreshConfigBundle() override { return ok(); }
  QCoro::Task<void> loadRememberedSignIns() override { return ok(); }
  QCoro::Task<void> ensureLegalConsent() override { return ok(); }
  QCoro::Task<void> detectRegion() override { return ok(); }
  bool hasAuthorization() override { return false; }
  void startCoreConfigPreload() override {}
  QCoro::Task<void> showUrgentNotice() override { return ok(); }
  // Needs a coroutine of its own because ok() carries no bool.
  QCoro::Task<bool> checkUpdate() override { co_return false; }
  bool signedIn() override { return false; }
  QCoro::Task<void> refreshFullBundle() override { return ok(); }
  QCoro::Task<void> refreshUser() override { return ok(); }
  QCoro::Task<void> syncNodesVersion() override { return ok(); }
  void startHeartbeat() override {}
  bool hasStore() override { return false; }
  QCoro::Task<void> loadStoreCatalog() override { return ok(); }
  QCoro::Task<void> seedRuleSets() override { return ok(); }
  void startRuleSetRefresh() override {}
  QCoro::Task<void> markOnboardingDone() override { return ok(); }
  void startDeferredReports() override {}
  void startPendingInviteBinding() override {}
  void setSuppressLoginRedirect(bool) override {}
  bool isClockSkew(const std::exception_ptr&) override { return false; }
  std::optional<nlohmann::ordered_json> raceReport() override { return std::nullopt; }
  void recordBootFailure(const std::exception_ptr&, const QString&, const std::optional<nlohmann::ordered_json>&) override {}
  QCoro::Task<void> wipeStores() override { return ok(); }
  void clearSessionForReset() override {}
  QCoro::Task<void> clearDeviceIdentity() override { return ok(); }
  void forgetRememberedSignIns() override {}
};

}  // namespace vosk::test

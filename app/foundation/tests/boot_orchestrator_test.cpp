// The boot run's order, branches and failure rules, with scripted steps and a fake UI host.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QSet>

#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/boot_steps.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "app/foundation/timeout_exception.h"
#include "service_error_doubles.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;
using OJson = nlohmann::ordered_json;

namespace {


// Records every step; a step named in `failures` throws its error; `statusDuring` lets a step
// publish a status first (as the connectivity steps do).
struct ScriptedSteps : BootSteps {
  // Step names in call order. Reset helpers such as wipeStores land in the same list as the boot
  // steps.
  QStringList calls;
  QHash<QString, std::exception_ptr> failures;
  QHash<QString, QString> statusDuring;
  // Answers to the orchestrator's questions. The defaults describe an online production build with
  // nobody signed in and no forced update.
  bool offline = false, production = true, authorization = false, loggedIn = false, forcedUpdate = false;
  bool skew = false;
  std::optional<OJson> race;
  QStringList recorded;  // steps of recorded failures
  // Each value passed to setSuppressLoginRedirect, in order, so a test can see that the
  // suppression was lifted again.
  QList<bool> suppress;

  // The name is recorded before the scripted error is thrown, so a failing step still counts as
  // called. The error is thrown inside the coroutine and therefore reaches the caller when it
  // awaits the task, as a real step's failure would. The name is taken by value because the
  // coroutine frame has to own it.
  QCoro::Task<void> step(QString name) {
    calls << name;
    // setStatus may be empty, for instance when steps are used without an orchestrator, hence the
    // second check.
    if (statusDuring.contains(name) && setStatus) setStatus(statusDuring.value(name));
    if (auto f = failures.value(name)) std::rethrow_exception(f);
    co_return;
  }
  // For steps that return at once. They are recorded only; an entry in `failures` has no effect on
  // them.
  void note(const QString& name) { calls << name; }

  void resetNetworkWait() override { note("resetNetworkWait"); }
  QCoro::Task<void> loadBuiltInConfigs() override { return step("loadBuiltInConfigs"); }
  void startClockSync() override { note("startClockSync"); }
  bool isOffline() override { return offline; }
  QCoro::Task<void> waitForNetwork() override { return step("waitForNetwork"); }
  bool isProduction() override { return production; }
  QCoro::Task<void> resolveEndpoint() override { return step("resolveEndpoint"); }
  QCoro::Task<void> ensureSealKey() override { return step("ensureSealKey"); }
  QCoro::Task<void> loadIdentity() override { return step("loadIdentity"); }
  QCoro::Task<void> connectWithRetry() override { return step("connectWithRetry"); }
  void startStackProbe() override { note("startStackProbe"); }
  QCoro::Task<void> restoreSession() override { return step("restoreSession"); }
  QCoro::Task<void> refreshSiteConfig() override { return step("refreshSiteConfig"); }
  QCoro::Task<void> refreshConfigBundle() override { return step("refreshConfigBundle"); }
  QCoro::Task<void> loadRememberedSignIns() override { return step("loadRememberedSignIns"); }
  QCoro::Task<void> ensureLegalConsent() override { return step("ensureLegalConsent"); }
  QCoro::Task<void> detectRegion() override { return step("detectRegion"); }
  bool hasAuthorization() override { return authorization; }
  void startCoreConfigPreload() override { note("startCoreConfigPreload"); }
  QCoro::Task<void> showUrgentNotice() override { return step("showUrgentNotice"); }
  // Goes through step() first, so the check is recorded and can be made to fail before it gives
  // its answer.
  QCoro::Task<bool> checkUpdate() override {
    co_await step("checkUpdate");
    co_return forcedUpdate;
  }
  // Reads the flag at each call, which lets a test sign the user out in the middle of a run.
  bool signedIn() override { return loggedIn; }
  QCoro::Task<void> refreshFullBundle() override { return step("refreshFullBundle"); }
  QCoro::Task<void> refreshUser() override { return step("refreshUser"); }
  QCoro::Task<void> syncNodesVersion() override { return step("syncNodesVersion"); }
  void startHeartbeat() override { note("startHeartbeat"); }
  bool hasStore() override { return false; }
  QCoro::Task<void> loadStoreCatalog() override { return step("loadStoreCatalog"); }
  QCoro::Task<void> seedRuleSets() override { return step("seedRuleSets"); }
  void startRuleSetRefresh() override { note("startRuleSetRefresh"); }
  QCoro::Task<void> markOnboardingDone() override { return step("markOnboardingDone"); }
  void startDeferredReports() override { note("startDeferredReports"); }
  void startPendingInviteBinding() override { note("startPendingInviteBinding"); }
  void setSuppressLoginRedirect(bool s) override { suppress << s; }
  // Ignores the error it is given: while `skew` is set, every failure the orchestrator asks about
  // counts as clock skew.
  bool isClockSkew(const std::exception_ptr&) override { return skew; }
  std::optional<OJson> raceReport() override { return race; }
  // Keeps only the step label. What arrives here is the status key shown at the time of the
  // failure, such as "boot.connecting", not a method name from `calls`.
  void recordBootFailure(const std::exception_ptr&, const QString& step, const std::optional<OJson>&) override {
    recorded << step;
  }
  QCoro::Task<void> wipeStores() override { return step("wipeStores"); }
  void clearSessionForReset() override { note("clearSessionForReset"); }
  QCoro::Task<void> clearDeviceIdentity() override { return step("clearDeviceIdentity"); }
  void forgetRememberedSignIns() override { note("forgetRememberedSignIns"); }
};

// Wires one orchestrator to scripted steps, a fake clock and a fake UI host. Member order matters:
// each scope follows the fake it installs, and `boot` follows the steps it points to, so
// destruction in reverse order leaves no one with a dangling pointer.
struct BootFixture : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  ServiceErrorClassesScope classes;
  ScriptedSteps steps;
  BootOrchestrator boot{&steps};

  // Runs a boot to its end, stepping the fake clock over the ready pause.
  void runBoot() {
    // The run goes on by itself until it waits on the clock. A successful run stops at the ready
    // pause and needs the advance; a failed one has already ended, and the advance does nothing
    // for it.
    TaskProbe<void> run(boot.run());
    clock.advance(BootOrchestrator::kReadyPauseMs);
    ASSERT_TRUE(run.done());
  }
  void retryBoot() {
    TaskProbe<void> run(boot.retry());
    clock.advance(BootOrchestrator::kReadyPauseMs);
    ASSERT_TRUE(run.done());
  }
  bool called(const char* name) const { return steps.calls.contains(QString::fromLatin1(name)); }
};

}  // namespace

// The full list is compared, so adding, dropping or moving a step in the run has to be matched
// here.
TEST_F(BootFixture, ASignedOutFirstStartRunsTheStepsInOrderAndEndsOnTheSignInRoute) {
  runBoot();
  EXPECT_EQ(steps.calls,
            QStringList({"resetNetworkWait", "loadBuiltInConfigs", "startClockSync", "resolveEndpoint", "ensureSealKey",
                         "loadIdentity", "connectWithRetry", "startStackProbe", "restoreSession", "refreshSiteConfig",
                         "refreshConfigBundle", "loadRememberedSignIns", "ensureLegalConsent", "detectRegion",
                         "showUrgentNotice", "checkUpdate", "startHeartbeat", "seedRuleSets", "startRuleSetRefresh",
                         "markOnboardingDone", "startDeferredReports"}));
  EXPECT_EQ(ui.replaced, QStringList({"/login"}));
  EXPECT_TRUE(ui.prepared.isEmpty()) << "only the shell is built ahead";
  EXPECT_EQ(boot.status(), "boot.ready");
  EXPECT_FALSE(boot.failed());
  // The login redirect is held back while the run is under way and released once, at its end.
  EXPECT_EQ(steps.suppress, QList<bool>({true, false}));
}

// Signing in adds the bundle, user and node steps and the invite binding, and leaves out
// markOnboardingDone. The failing syncNodesVersion shows that a broken node sync does not keep the
// user from the shell.
TEST_F(BootFixture, ASignedInStartRefreshesTheUserAndGoesToTheShell) {
  steps.loggedIn = steps.authorization = true;
  steps.failures["syncNodesVersion"] = std::make_exception_ptr(std::runtime_error("nodes down"));  // non-fatal
  runBoot();
  for (const char* s : {"startCoreConfigPreload", "refreshFullBundle", "refreshUser", "syncNodesVersion", "startPendingInviteBinding"})
    EXPECT_TRUE(called(s)) << s;
  EXPECT_FALSE(called("markOnboardingDone"));
  EXPECT_FALSE(called("loadStoreCatalog"));  // no store in this build
  EXPECT_EQ(ui.replaced, QStringList({"/shell"}));
}

TEST_F(BootFixture, TheShellIsBuiltWhileTheReadyPauseRuns) {
  steps.loggedIn = steps.authorization = true;
  // Not runBoot(): the test needs the run suspended inside the ready pause, with the page prepared
  // but no route replaced yet.
  TaskProbe<void> run(boot.run());
  EXPECT_EQ(boot.status(), "boot.ready");
  EXPECT_EQ(ui.prepared, QStringList({"/shell"}));
  EXPECT_TRUE(ui.replaced.isEmpty()) << "the pause still runs in full";
  // One millisecond short of the pause must change nothing; the last one, further down, completes
  // it.
  clock.advance(BootOrchestrator::kReadyPauseMs - 1);
  EXPECT_TRUE(ui.replaced.isEmpty());
  // Signed out during the pause: the boot goes to the sign-in screen, which drops the built page.
  steps.loggedIn = false;
  clock.advance(1);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(ui.replaced, QStringList({"/login"}));
}

TEST_F(BootFixture, BranchesOfTheRun) {
  // A development build keeps its configured base; an offline start waits for the network.
  steps.production = false;
  steps.offline = true;
  runBoot();
  EXPECT_FALSE(called("resolveEndpoint"));
  EXPECT_TRUE(called("waitForNetwork"));

  // A forced update stops the run under the update sheet, with the redirect suppression lifted.
  ScriptedSteps forced;
  // A second set of steps with its own orchestrator. It shares the installed UI host with the
  // first boot, which is why the route count below stays at one instead of zero.
  forced.forcedUpdate = true;
  BootOrchestrator stopped(&forced);
  // No clock advance is needed, because a run stopped by a forced update ends before the ready
  // pause.
  runTask(stopped.run());
  EXPECT_FALSE(forced.calls.contains("startHeartbeat"));
  EXPECT_EQ(ui.replaced.size(), 1);  // only the first boot's route
  EXPECT_EQ(forced.suppress.last(), false);
  EXPECT_FALSE(stopped.failed());
}

// Two of the four loads fail with different types. The others must still have been called, the
// later consent step must not, and the summary must name the CodedApiError of restoreSession, not
// the runtime_error of the bundle.
TEST_F(BootFixture, AllFourLoadsRunToTheirEndAndTheFirstFailureFailsTheRun) {
  steps.failures["restoreSession"] = std::make_exception_ptr(CodedApiError("restore broke", "APP_X"));
  steps.failures["refreshConfigBundle"] = std::make_exception_ptr(std::runtime_error("bundle broke"));
  runBoot();
  for (const char* s : {"refreshSiteConfig", "refreshConfigBundle", "loadRememberedSignIns"}) EXPECT_TRUE(called(s)) << s;
  EXPECT_FALSE(called("ensureLegalConsent"));
  EXPECT_TRUE(boot.failed());
  EXPECT_EQ(boot.errorSummary(), "boot.loadingConfig\nCodedApiError");
  EXPECT_TRUE(ui.replaced.isEmpty());
}

TEST_F(BootFixture, NetworkFailuresNeverOfferTheResetHoweverOftenTheyRepeat) {
  // The step publishes its own status before it fails, and that status becomes the first line of
  // the summary and the recorded step.
  steps.statusDuring["connectWithRetry"] = "boot.connecting";
  steps.failures["connectWithRetry"] = std::make_exception_ptr(SocketError("connection refused by 192.0.2.44"));
  steps.race = OJson::parse(R"({"dns_source":{"relay.example.net":"doh"},"dns_count":{"relay.example.net":2},
      "candidates":57,"outcomes":{"timeout":57},"winner":null,"hello_verified":false})");
  // Three failures in a row, since a coded API failure would already offer the reset at the
  // second. Network failures are not counted at all, so bootFailureCount stays 0.
  for (int i = 0; i < 3; ++i) {
    retryBoot();
    EXPECT_TRUE(boot.failed());
    EXPECT_EQ(boot.status(), "boot.failed");
    EXPECT_EQ(boot.errorSummary(), "boot.connecting\nSocketError");
    EXPECT_FALSE(boot.offerReset()) << "attempt " << i;
  }
  EXPECT_EQ(boot.bootFailureCount(), 0);
  EXPECT_EQ(steps.recorded, QStringList({"boot.connecting", "boot.connecting", "boot.connecting"}));
  // The copy text is masked and carries the race summary; copying marks it copied until the next failure.
  EXPECT_EQ(boot.errorDetail(), "boot.connecting\nSocketError: connection refused by 192.*.*.44\n"
                                "dns[relay.***=doh(2)] candidates=57 outcomes[timeout:57] winner=none");
  boot.copyErrorDetails();
  EXPECT_TRUE(boot.copied());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), boot.errorDetail());
  // The same failure again is enough to clear the copied mark.
  retryBoot();
  EXPECT_FALSE(boot.copied());

  // A timeout is treated as a network failure too, so it gives no reset either, even after all the
  // earlier failures.
  steps.failures["connectWithRetry"] = std::make_exception_ptr(TimeoutException(QStringLiteral("hello"), 3000));
  retryBoot();
  EXPECT_FALSE(boot.offerReset());
}

// Wiping local data is a last resort. One refused API call may pass, so the reset waits for the
// second failure; unavailable storage gets it after the first, together with a status of its own.
TEST_F(BootFixture, TheResetIsOfferedForProgramFaultsAtOnceAndForCodedApiFailuresFromTheSecond) {
  steps.failures["detectRegion"] = std::make_exception_ptr(CodedApiError("region refused", "APP_REGION"));
  runBoot();
  EXPECT_FALSE(boot.offerReset());
  retryBoot();
  EXPECT_TRUE(boot.offerReset());

  ScriptedSteps storageSteps;
  storageSteps.failures["loadIdentity"] = std::make_exception_ptr(StorageUnavailableException(QStringLiteral("read"), QStringLiteral("vsec locked")));
  BootOrchestrator storage(&storageSteps);
  // The run fails at loadIdentity, long before the ready pause, so runTask can finish it without
  // the clock.
  runTask(storage.run());
  EXPECT_EQ(storage.status(), "boot.failedStorage");
  EXPECT_TRUE(storage.offerReset());
  EXPECT_EQ(storage.errorSummary(), "boot.preparingDevice\nStorageUnavailableException");
}

TEST_F(BootFixture, AClockSkewShowsItsDialogAndRetriesInsteadOfFailing) {
  steps.skew = true;
  steps.failures["connectWithRetry"] = std::make_exception_ptr(CodedApiError("skew", "APP_ENC_TIMESTAMP_SKEW"));
  // The run stays suspended on the alert, so a probe is used here; waiting for its end before the
  // alert is answered would never return.
  TaskProbe<void> run(boot.run());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].title, "boot.clockSkew.title");
  EXPECT_EQ(ui.alerts[0].confirmLabel, "boot.retry");
  EXPECT_FALSE(boot.failed());
  EXPECT_TRUE(steps.recorded.isEmpty());

  steps.skew = false;
  // The cause has to be gone before the alert is completed, because completing it starts the
  // retry.
  steps.failures.clear();
  ui.completeAlert();  // the retry runs inside the failing run
  clock.advance(BootOrchestrator::kReadyPauseMs);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(ui.replaced, QStringList({"/login"}));
}

TEST_F(BootFixture, ResettingLocalDataAsksFirstThenWipesAndBootsAgain) {
  // A logic_error counts as a program fault, so a single failed boot is enough to offer the reset.
  steps.failures["loadIdentity"] = std::make_exception_ptr(std::logic_error("bad identity"));
  runBoot();
  ASSERT_TRUE(boot.offerReset());

  // The answer is set before the call because the confirmation is asked inside resetLocalData. A
  // refusal must leave the stores alone.
  ui.answerConfirm(false);
  runTask(boot.resetLocalData());
  EXPECT_FALSE(called("wipeStores"));

  steps.failures.clear();
  steps.failures["clearDeviceIdentity"] = std::make_exception_ptr(std::runtime_error("keychain busy"));  // logged, goes on
  // Drops the calls of the first boot, so that the first four entries below belong to the reset.
  steps.calls.clear();
  ui.answerConfirm(true);
  TaskProbe<void> reset(boot.resetLocalData());
  clock.advance(BootOrchestrator::kReadyPauseMs);
  ASSERT_TRUE(reset.done());
  EXPECT_EQ(ui.confirms.back().title, "boot.resetData.confirmTitle");
  // The stores are wiped first. forgetRememberedSignIns still follows clearDeviceIdentity although
  // that one threw, and a complete new boot runs after them.
  EXPECT_EQ(steps.calls.mid(0, 4), QStringList({"wipeStores", "clearSessionForReset", "clearDeviceIdentity", "forgetRememberedSignIns"}));
  EXPECT_TRUE(called("connectWithRetry"));
  EXPECT_FALSE(boot.failed());
  EXPECT_EQ(ui.replaced, QStringList({"/login"}));
}

/*
 * Drives a boot attempt as a chain of coroutines: run() awaits runSteps(), and an exception from a
 * step goes to handleFailure(), which turns it into the properties the splash screen shows. Retry
 * and reset lead back into run(), so a new attempt repeats the steps from the first one. The
 * object can be destroyed while a coroutine is suspended, so code that touches members after an
 * await checks a QPointer first and reaches the steps through a local copy of the pointer.
 */
#include "app/foundation/boot_orchestrator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/foundation/app_logger.h"
#include "app/foundation/boot_report.h"
#include "app/foundation/boot_steps.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

namespace vosk {
namespace {

// Runs a step to its end and keeps its failure instead of throwing it.
QCoro::Task<void> settle(QCoro::Task<void> step, std::exception_ptr* failure) {
  // The task is taken by value, so this coroutine's frame owns it. The failure pointer must stay
  // valid until the task has ended.
  try {
    co_await std::move(step);
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace

// The callback holds a QPointer, so progress reported after this object is gone changes nothing.
BootOrchestrator::BootOrchestrator(BootSteps* steps, QObject* parent) : QObject(parent), steps_(steps) {
  QPointer<BootOrchestrator> self(this);
  steps_->setStatus = [self](const QString& key) {
    if (self) self->setStatus(key);
  };
}

// Needs the steps object to be still alive here, so the bindings must outlive the orchestrator.
BootOrchestrator::~BootOrchestrator() { steps_->setStatus = nullptr; }

// The key is also what handleFailure() records as the failed step, so it has to be set before the
// work it describes.
void BootOrchestrator::setStatus(const QString& key) {
  if (key == status_) return;
  status_ = key;
  emit statusChanged();
}

void BootOrchestrator::setFailed(bool value) {
  if (value == failed_) return;
  failed_ = value;
  emit failedChanged();
}

void BootOrchestrator::setCopied(bool value) {
  if (value == copied_) return;
  copied_ = value;
  emit copiedChanged();
}

void BootOrchestrator::setOfferReset(bool value) {
  if (value == offerReset_) return;
  offerReset_ = value;
  emit offerResetChanged();
}

// busy_ stays false during this first run; retryPressed() is refused all the same, because failed_
// is false until a failure is published.
void BootOrchestrator::onReady() { detachTask(run(), QStringLiteral("boot run")); }

QCoro::Task<void> BootOrchestrator::run() {
  QPointer<BootOrchestrator> self(this);
  BootSteps* steps = steps_;
  // Stays on through failure handling. A retry from the clock-skew dialog runs nested inside this
  // call and has already lifted it when control returns here.
  steps->setSuppressLoginRedirect(true);
  steps->resetNetworkWait();
  // A handler cannot contain co_await, so the exception is carried out of the catch block before
  // it is handled.
  std::exception_ptr failure;
  try {
    co_await runSteps();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self) co_await handleFailure(failure);
  // The steps outlive a closed splash screen: they belong to the bindings.
  steps->setSuppressLoginRedirect(false);
}

// Only failed_ is cleared. bootFailureCount_ survives, so failures add up across attempts.
QCoro::Task<void> BootOrchestrator::retry() {
  setFailed(false);
  co_await run();
}

// Throws the failure of a step to run(). An early return, for a destroyed orchestrator or a forced
// update, counts as a run without failure.
QCoro::Task<void> BootOrchestrator::runSteps() {
  QPointer<BootOrchestrator> self(this);
  BootSteps* steps = steps_;
  co_await steps->loadBuiltInConfigs();
  steps->startClockSync();
  if (steps->isOffline()) co_await steps->waitForNetwork();
  if (steps->isProduction()) co_await steps->resolveEndpoint();
  co_await steps->ensureSealKey();
  if (!self) co_return;
  setStatus(QStringLiteral("boot.preparingDevice"));
  co_await steps->loadIdentity();
  co_await steps->connectWithRetry();
  if (!self) co_return;
  setStatus(QStringLiteral("boot.loadingConfig"));
  steps->startStackProbe();

  // Declared outside the block so that the slots outlast the tasks that write into them.
  std::exception_ptr failures[4];
  {
    // All four run to their end; the first failure (in this order) fails the run.
    QCoro::Task<void> a = settle(steps->restoreSession(), &failures[0]);
    // A QCoro task starts when it is created, so the four run interleaved; the awaits below only
    // collect them.
    QCoro::Task<void> b = settle(steps->refreshSiteConfig(), &failures[1]);
    QCoro::Task<void> c = settle(steps->refreshConfigBundle(), &failures[2]);
    QCoro::Task<void> d = settle(steps->loadRememberedSignIns(), &failures[3]);
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
    co_await std::move(d);
  }
  // If the second and third both failed, failures[1] is thrown and failures[2] is dropped.
  for (const auto& f : failures)
    if (f) std::rethrow_exception(f);

  co_await steps->ensureLegalConsent();
  co_await steps->detectRegion();
  if (steps->hasAuthorization()) steps->startCoreConfigPreload();
  co_await steps->showUrgentNotice();
  const bool forced = co_await steps->checkUpdate();
  if (forced) co_return;  // the update sheet stays over the splash screen

  const bool signedIn = steps->signedIn();
  if (signedIn) {
    co_await steps->refreshFullBundle();
    co_await steps->refreshUser();
    // A failure here is logged and the boot goes on.
    try {
      co_await steps->syncNodesVersion();
    } catch (...) {
      AppLogger::warn(QStringLiteral("boot node fetch failed (non-fatal)"), std::current_exception());
    }
  }
  steps->startHeartbeat();
  if (signedIn && steps->hasStore()) co_await steps->loadStoreCatalog();
  co_await steps->seedRuleSets();
  steps->startRuleSetRefresh();
  if (!self) co_return;

  setStatus(QStringLiteral("boot.ready"));
  // The shell's page is built while the pause runs: at its end it only has to be shown.
  if (steps->signedIn()) UiHost::instance().prepare(QStringLiteral("/shell"));
  co_await Clock::instance().sleep(kReadyPauseMs);
  if (!self) co_return;
  // Asked again because the session may have changed during the awaits since the first check.
  const bool nowSignedIn = steps->signedIn();
  const QString route = nowSignedIn ? QStringLiteral("/shell") : QStringLiteral("/login");
  if (!nowSignedIn) co_await steps->markOnboardingDone();
  UiHost::instance().replaceAll(route);
  // Reached only after the first screen was requested, so a failed run leaves the stored reports
  // for a later one.
  steps->startDeferredReports();
  if (nowSignedIn) steps->startPendingInviteBinding();
}

QCoro::Task<void> BootOrchestrator::handleFailure(std::exception_ptr error) {
  AppLogger::error(QStringLiteral("boot failed"), error);
  // Clock skew leaves before anything is counted, recorded or shown as failed.
  if (steps_->isClockSkew(error)) {
    co_await showClockSkewDialog();
    co_return;
  }
  const ErrorClass c = ErrorClassifier::classify(error);
  // An API exception, or an HTTP failure carrying a service code, is an API failure. With a code
  // it is not a network failure; an API exception without one is both.
  const bool apiFailure = c.kind == ErrorClass::Kind::apiException || (c.kind == ErrorClass::Kind::httpClient && c.errorCode);
  // Network failures: API failures without a code, HTTP-client, socket and time-out failures.
  const bool network = BootReport::isNetworkFailure(error) && !(apiFailure && c.errorCode);
  if (!network) ++bootFailureCount_;

  const QString step = status_;
  const auto report = steps_->raceReport();
  const QString type = BootstrapFailureMarker::errorTypeName(error);
  // Only the texts that can hold addresses are masked: the step key itself looks like a host
  // name to the mask and would be lost.
  QString detail = BootReport::truncate(AppLogger::describe(error), kDetailTextChars);
  // Added after the cut, so a long error text cannot push the race summary out.
  if (report) detail += QLatin1Char('\n') + BootReport::dnsSummary(*report);
  errorDetail_ = step + QLatin1Char('\n') + type + QStringLiteral(": ") + BootReport::maskAddresses(detail);
  const QString summary = step + QLatin1Char('\n') + type;
  if (summary != errorSummary_) {
    errorSummary_ = summary;
    emit errorSummaryChanged();
  }
  setCopied(false);
  steps_->recordBootFailure(error, step, report);
  // An unclassified error offers the reset at once. A coded API error offers it from the second
  // counted failure on, and a network failure only if two others were counted before.
  setOfferReset((!network && !apiFailure) || bootFailureCount_ > 1);
  bool storage = false;
  // An exception_ptr shows its type only when rethrown.
  try {
    std::rethrow_exception(error);
  } catch (const StorageUnavailableException&) {
    storage = true;
  } catch (...) {
  }
  setStatus(storage ? QStringLiteral("boot.failedStorage") : QStringLiteral("boot.failed"));
  // Set last, so the texts are complete when failedChanged fires.
  setFailed(true);
}

QCoro::Task<void> BootOrchestrator::showClockSkewDialog() {
  QPointer<BootOrchestrator> self(this);
  co_await UiHost::instance().alert(TextLookup::text(QStringLiteral("boot.clockSkew.body")),
                                    TextLookup::text(QStringLiteral("boot.clockSkew.title")),
                                    TextLookup::text(QStringLiteral("boot.retry")));
  if (!self) co_return;
  co_await retry();
}

void BootOrchestrator::copyErrorDetails() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(errorDetail_);
  setCopied(true);
}

void BootOrchestrator::retryPressed() {
  if (busy_ || !failed_) return;
  busy_ = true;
  QPointer<BootOrchestrator> self(this);
  // The pointer is a parameter, not a capture: parameters are kept in the coroutine frame, while
  // captures would die with the temporary lambda at the first suspension.
  detachTask([](QPointer<BootOrchestrator> o) -> QCoro::Task<void> {
    if (!o) co_return;
    co_await o->retry();
    if (o) o->busy_ = false;
  }(self), QStringLiteral("boot retry"));
}

void BootOrchestrator::resetPressed() {
  if (busy_ || !offerReset_) return;
  busy_ = true;
  QPointer<BootOrchestrator> self(this);
  detachTask([](QPointer<BootOrchestrator> o) -> QCoro::Task<void> {
    if (!o) co_return;
    co_await o->resetLocalData();
    if (o) o->busy_ = false;
  }(self), QStringLiteral("local data reset"));
}

// Nothing is touched before the user confirms. Once confirmed, the wiping continues even if the
// orchestrator goes away; only the retry at the end needs it.
QCoro::Task<void> BootOrchestrator::resetLocalData() {
  QPointer<BootOrchestrator> self(this);
  BootSteps* steps = steps_;
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("boot.resetData.confirmTitle"));
  options.body = TextLookup::text(QStringLiteral("boot.resetData.confirmBody"));
  options.confirmLabel = TextLookup::text(QStringLiteral("boot.resetData"));
  const bool confirmed = co_await UiHost::instance().confirm(options);
  if (!confirmed || !self) co_return;
  co_await steps->wipeStores();
  steps->clearSessionForReset();
  try {
    co_await steps->clearDeviceIdentity();
  } catch (...) {
    AppLogger::warn(QStringLiteral("reset: device clear failed (continuing): ") + AppLogger::describe(std::current_exception()));
  }
  steps->forgetRememberedSignIns();
  if (!self) co_return;
  co_await retry();
}

}  // namespace vosk

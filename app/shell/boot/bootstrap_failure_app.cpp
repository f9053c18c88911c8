/*
 * The screen's retry and reset calls start detached coroutines. A reset waits for the user's
 * confirmation, wipes the data and then flows into a retry, even if the wipe threw. Since this
 * object may be destroyed during a wait, the coroutines check a QPointer before touching it again.
 */
#include "app/shell/boot/bootstrap_failure_app.h"

#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/locale_resolver.h"
#include "app/foundation/storage_reset.h"

#include <QCoroSignal>
#include <QPointer>

namespace vosk {
namespace {
QCoro::Task<void> resetByFiles() {
  co_await StorageReset::resetAll(nullptr, nullptr);
  // Reached only when the wipe did not throw, so a failed one leaves no reset mark.
  BootstrapFailureMarker::markReset();
}
}  // namespace

BootstrapFailureApp::BootstrapFailureApp(QString errorType, Action retry, QObject* parent)
    : QObject(parent), errorType_(std::move(errorType)), locale_(localeForSystem()), retry_(std::move(retry)),
      reset_(&resetByFiles) {}

QString BootstrapFailureApp::localeForSystem() {
  // Failing to resolve the locale must not stop this screen too, so English is used.
  try {
    return LocaleResolver::failureAppLocaleFor(LocaleResolver::system());
  } catch (...) {
    return QStringLiteral("en_US");
  }
}

const AppTranslations::Table& BootstrapFailureApp::textsForSystemLocale() {
  return AppTranslations::table(localeForSystem());
}

// Sibling locales are not tried here: a key missing in zh_TW comes from English, not from zh_CN as
// in AppTranslations::lookup.
QString BootstrapFailureApp::text(const QString& key) const {
  const auto& own = AppTranslations::table(locale_);
  if (auto it = own.constFind(key); it != own.constEnd()) return *it;
  const auto& english = AppTranslations::table(QStringLiteral("en_US"));
  if (auto it = english.constFind(key); it != english.constEnd()) return *it;
  return key;
}

void BootstrapFailureApp::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

void BootstrapFailureApp::retry() { detachTask(retryTask(), QStringLiteral("boot retry")); }
void BootstrapFailureApp::resetLocalData() { detachTask(resetLocalDataTask(), QStringLiteral("local data reset")); }
void BootstrapFailureApp::answerConfirm(bool confirmed) { emit confirmAnswered(confirmed); }

QCoro::Task<bool> BootstrapFailureApp::askScreen() {
  emit confirmRequested();
  // Waiting begins after the signal above has returned, so the answer has to arrive in a later
  // event, not from within its handler.
  const bool confirmed = co_await qCoro(this, &BootstrapFailureApp::confirmAnswered);
  co_return confirmed;
}

QCoro::Task<void> BootstrapFailureApp::retryTask() {
  if (busy_) co_return;
  setBusy(true);
  QPointer<BootstrapFailureApp> self(this);
  try {
    co_await retry_();
    // On success the application root has replaced this screen; busy stays set.
  } catch (...) {
    if (self) self->setBusy(false);
  }
}

QCoro::Task<void> BootstrapFailureApp::resetLocalDataTask() {
  if (busy_) co_return;
  QPointer<BootstrapFailureApp> self(this);
  const bool confirmed = confirm_ ? co_await confirm_() : co_await askScreen();
  // Busy is not set while the question is open, so a retry may have started meanwhile; the second
  // check gives way to it.
  if (!self || !confirmed || busy_) co_return;
  setBusy(true);
  try {
    co_await reset_();
  } catch (...) {
    // The reset logs its own failures; the retry below shows whether the start works now.
  }
  if (!self) co_return;
  resetDone_ = true;
  emit resetDoneChanged();
  // Must be cleared first, because retryTask returns at once while busy is set.
  setBusy(false);
  co_await retryTask();
}

}  // namespace vosk

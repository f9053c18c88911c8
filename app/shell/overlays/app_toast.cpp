/*
 * Keeps at most one toast entry alive as current_ and drives it through its life. show() discards
 * the old entry, publishes a new one, turns it visible after a frame and starts its display timer;
 * onTimeout() then starts the fade and finally clears it. Entries can be replaced at any of these
 * steps, so delayed callbacks check that theirs still exists or is still current.
 */
#include "app/shell/overlays/app_toast.h"

#include <QDebug>
#include <algorithm>

#include "app/foundation/error_reports.h"

namespace vosk {

AppToast& AppToast::instance() {
  // Allocated once and never deleted, so its destructor does not run during static teardown at
  // exit.
  static AppToast* toast = new AppToast();
  return *toast;
}

AppToast::AppToast(QObject* parent) : QObject(parent) {}

AppToast::~AppToast() { clear(); }

int AppToast::displayTimeMs(const QString& message, AppToastType type) {
  const int base = (type == AppToastType::error || type == AppToastType::warning) ? 5000 : 2400;
  // A 50-character text has 30 extra characters: 2400 + 60 * 30 = 4200 ms, which an error or
  // warning raises to its 5000 ms base. At 110 characters or more the result stays at 7800 ms.
  const qsizetype extra = std::clamp<qsizetype>(message.length() - 20, 0, 90);
  const int time = 2400 + 60 * static_cast<int>(extra);
  return std::min(std::max(time, base), 16000);
}

// Unknown type names fall back to an info toast.
void AppToast::showTyped(const QString& message, const QString& type) {
  if (type == QLatin1String("success")) show(message, AppToastType::success);
  else if (type == QLatin1String("error")) show(message, AppToastType::error);
  else if (type == QLatin1String("warning")) show(message, AppToastType::warning);
  else show(message, AppToastType::info);
}

void AppToast::show(const QString& message, AppToastType type) {
  if (message.trimmed().isEmpty()) return;
  // Returns before clear(), so a dropped message leaves the current toast alone.
  if (!overlayAvailable_) {
    qDebug().noquote() << QStringLiteral("[AppToast] no overlay available — message dropped: ") + message;
    return;
  }
  clear();
  auto* entry = new AppToastEntry(message, type, displayTimeMs(message, type), this);
  setCurrent(entry);
  // Another show() or clear() may delete the entry before the frame comes.
  QPointer<AppToastEntry> guard(entry);
  FrameClock::instance().afterCurrentFrame([guard] {
    if (guard) guard->setShown(true);
  });
  entry->timer = Clock::instance().schedule(entry->displayMs(), entry, [this, entry] { onTimeout(entry); });
}

void AppToast::onTimeout(AppToastEntry* entry) {
  // Starts the fade; the entry must stay current for kFadeOutMs more, so that the QML layer still
  // has something to fade.
  entry->setShown(false);
  entry->timer = Clock::instance().schedule(kFadeOutMs, entry, [this, entry] {
    if (current_ == entry) clear();
  });
}

void AppToast::clear() {
  if (!current_) return;
  AppToastEntry* old = current_;
  old->timer.cancel();
  // current_ is reset before the deletion is queued, so listeners of currentChanged let go of the
  // entry while it still exists.
  setCurrent(nullptr);
  old->deleteLater();
}

void AppToast::setCurrent(AppToastEntry* entry) {
  if (current_ == entry) return;
  current_ = entry;
  emit currentChanged();
}

void AppToast::showError(std::exception_ptr error) {
  show(ErrorReports::messageOf(error), AppToastType::error);
  // Runs even when show() dropped the toast for lack of an overlay.
  ErrorReports::captureUnexpected(error);
}

}  // namespace vosk

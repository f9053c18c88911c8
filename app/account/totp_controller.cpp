/*
 * Runs the switching on and off of two-factor sign-in for a page. A set-up request fetches a
 * secret and its URL, a six-digit code then confirms it, and both are cleared once the account
 * port accepts. The entry points called from the page start coroutines detached, and one busy flag
 * keeps the set-up, confirmation and switch-off requests from overlapping. The controller may be
 * destroyed while a reply is awaited, so the coroutines hold the port themselves and check a
 * guarded pointer before touching members again.
 */
#include "app/account/totp_controller.h"

#include "app/account/profile_account_port.h"
#include "app/foundation/detached_task.h"
#include "app/account/profile_feedback.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace vosk {
namespace {

QString text(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }

}  // namespace

TotpController::TotpController(std::shared_ptr<ProfileAccountPort> account, QObject* parent)
    : BaseController(parent), account_(std::move(account)) {}

void TotpController::setCode(const QString& code) {
  if (code == code_) return;
  code_ = code;
  emit codeChanged();
}

void TotpController::setError(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

void TotpController::clearSetup() {
  secret_.reset();
  otpauthUrl_.reset();
  emit setupChanged();
}

void TotpController::setup() { detachTask(setupTask(), QStringLiteral("two-factor set-up")); }
void TotpController::confirm() { detachTask(confirmTask(), QStringLiteral("two-factor confirmation")); }

QCoro::Task<void> TotpController::setupTask() {
  if (busy()) co_return;
  setBusy(true);
  QPointer<TotpController> self(this);
  // A copy of the shared pointer keeps the port alive during the request even if the controller
  // goes away. The guarded pointer becomes null in that case.
  const std::shared_ptr<ProfileAccountPort> account = account_;
  std::exception_ptr failure;
  try {
    const TotpSetup reply = co_await account->totpSetup();
    if (!self) co_return;
    secret_ = reply.secret;
    otpauthUrl_ = reply.otpauthUrl;
    emit setupChanged();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) ProfileFeedback::failed(failure);
  setBusy(false);
}

QCoro::Task<void> TotpController::confirmTask() {
  // Surrounding blanks are dropped, so " 123456 " passes as six characters. The check comes before
  // the busy test, so a wrong length shows its error even while another request runs.
  const QString typed = code_.trimmed();
  if (typed.size() != 6) {
    setError(text("login.totp.invalid"));
    co_return;
  }
  setError(QString());
  if (busy()) co_return;
  setBusy(true);
  QPointer<TotpController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  std::exception_ptr failure;
  try {
    const bool accepted = co_await account->totpConfirm(typed);
    if (accepted) {
      if (self) {
        clearSetup();
        setCode(QString());
      }
      // Outside the check on self, because two-factor is now on for the account even if the page
      // has been closed.
      UiHost::instance().toast(AppToastType::success, text("totp.enabled.toast"));
      co_await account->refreshUserInfo();
    } else {
      // A false answer switched nothing on: the set-up view stays with the code as typed.
      ProfileFeedback::refused();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) ProfileFeedback::failed(failure);
  setBusy(false);
}

void TotpController::cancelSetup() {
  // Remembered before the reset, so that the change signal goes out only if there was a set-up to
  // drop.
  const bool had = secret_ || otpauthUrl_;
  secret_.reset();
  otpauthUrl_.reset();
  setCode(QString());
  setError(QString());
  if (had) emit setupChanged();
}

// An empty result means the input may be sent. The code needs six characters after trimming; the
// password just has to be more than blanks.
QString TotpController::disableInputError(bool passwordMode, const QString& typed) {
  const QString value = typed.trimmed();
  if (!passwordMode && value.size() != 6) return text("login.totp.invalid");
  if (passwordMode && value.isEmpty()) return text("validator.password.required");
  return QString();
}

void TotpController::disable(const QString& password, const QString& code, const QJSValue& onDone) {
  // An empty string from the page means "not given" and becomes an empty optional.
  std::optional<QString> p = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
  std::optional<QString> c = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
  detachTask(
      [](QPointer<TotpController> self, std::optional<QString> p, std::optional<QString> c, QJSValue done) -> QCoro::Task<void> {
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine frame. Captures would be gone with the temporary lambda once this function
        // returns.
        if (!self) co_return;
        const bool off = co_await self->disableTask(p, c);
        if (done.isCallable()) done.call({QJSValue(off)});
      }(this, p, c, onDone),
      QStringLiteral("two-factor switch-off"));
}

QCoro::Task<bool> TotpController::disableTask(std::optional<QString> password, std::optional<QString> code) {
  if (busy()) co_return false;
  setBusy(true);
  QPointer<TotpController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  std::exception_ptr failure;
  bool off = false;
  try {
    // The password goes as typed: blanks may be part of it.
    std::optional<QString> trimmedCode;
    if (code) trimmedCode = code->trimmed();
    QCoro::Task<bool> request = account->totpDisable(password, trimmedCode);
    off = co_await std::move(request);
    if (off) {
      UiHost::instance().toast(AppToastType::success, text("totp.disabled.toast"));
      co_await account->refreshUserInfo();
    } else {
      ProfileFeedback::refused();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reported even when the controller is gone, unlike in the set-up and confirmation tasks, which
  // return silently then.
  if (failure) ProfileFeedback::failed(failure);
  if (self) setBusy(false);
  // True only if both the switch-off and the refresh after it went through.
  co_return off && !failure;
}

void TotpController::copySecret() {
  // The clipboard belongs to a GUI application; the cast gives null under a plain core
  // application, and the copy is then skipped.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(secret());
  UiHost::instance().toast(AppToastType::success, text("common.copied"));
}

}  // namespace vosk

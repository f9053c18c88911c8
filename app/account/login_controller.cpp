/*
 * Drives the sign-in screen: it holds the form's fields and error texts and runs login, both kinds
 * of registration and the password reset as coroutines chosen by the mode. Requests go through
 * runBusyCatching, which hands a failure back as a value, and a successful sign-in is remembered
 * before the shell replaces the screen. A login refused for migration, a second factor or the
 * device limit leads to a dialog that can sign in again. The controller may be destroyed during a
 * wait, so the coroutines hold a QPointer to it and test that before going on with its members.
 */
#include "app/account/login_controller.h"

#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/device_limit_dialog.h"
#include "app/account/device_limit_info.h"
#include "app/account/email_validator.h"
#include "app/account/invite_api.h"
#include "app/account/invite_code_validator.h"
#include "app/account/password_validator.h"
#include "app/account/quick_register_dialog.h"
#include "app/account/totp_login_prompt.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/error_reports.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/state_error.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_errors.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/account_ports.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_service.h"
#include "app/shell/frame/app_routes.h"

#include <QVariant>

namespace vosk {
namespace {

constexpr const char* kTotpSheetUrl = "qrc:/account/qml/TotpLoginPrompt.qml";
constexpr const char* kDeviceLimitSheetUrl = "qrc:/account/qml/DeviceLimitSheet.qml";
constexpr const char* kRegisterChooseUrl = "qrc:/account/qml/RegisterChooseSheet.qml";

QCoro::Task<void> refreshUser(UserService* users) {
  { auto next = users->refresh(); co_await std::move(next); }
}

// After a sign-in: the user's data first, then the offer to bind an invitation that came by a
// link (looked up again: the screen may be gone by then).
QCoro::Task<void> refreshUserThenBind(QPointer<UserService> users) {
  // If the refresh throws, the coroutine ends here and the invitation is not offered.
  if (users) { auto next = users->refresh(); co_await std::move(next); }
  if (auto* invites = ServiceRegistry::instance().find<PendingInvitePort>()) {
    auto next = invites->bindPendingInvite();
    co_await std::move(next);
  }
}

}  // namespace

LoginController::LoginController(Dependencies deps, QObject* parent) : BaseController(parent), deps_(std::move(deps)) {
  if (deps_.site) connect(deps_.site, &SiteConfigService::configChanged, this, &LoginController::siteChanged);
}

LoginController::~LoginController() = default;

void LoginController::init() {
  prefill();
  // A QCoro task starts at once and keeps running when its task object is dropped. The stored
  // answer is therefore applied before init returns, and only the request to the service goes on
  // in the background.
  QCoro::Task<void> check = checkBuiltInInvite();
  Q_UNUSED(check);
}

// ---- fields ---------------------------------------------------------------------------------

void LoginController::setField(QString& field, const QString& value, void (LoginController::*signal)()) {
  // An equal value emits nothing. The field is assigned before the signal, so a slot that reads it
  // back sees the new value.
  if (field == value) return;
  field = value;
  emit(this->*signal)();
}

void LoginController::setEmail(const QString& v) { setField(email_, v, &LoginController::emailChanged); }
void LoginController::setConfirmPassword(const QString& v) {
  setField(confirmPassword_, v, &LoginController::confirmPasswordChanged);
}
// Codes are trimmed as they are stored, so " AB12 " becomes "AB12" and a code of spaces alone
// counts as empty in later checks. The e-mail address is kept as typed and trimmed where it is
// used, and passwords are not trimmed.
void LoginController::setInviteCode(const QString& v) { setField(inviteCode_, v.trimmed(), &LoginController::inviteCodeChanged); }
void LoginController::setEmailCode(const QString& v) { setField(emailCode_, v.trimmed(), &LoginController::emailCodeChanged); }

void LoginController::setPassword(const QString& v) {
  // Writing the same text back is no edit. Without this test, a page that echoes a remembered
  // password would clear the prefilled flag and make the password revealable.
  if (v == password_) return;
  setPasswordText(v, false);
}

void LoginController::setPasswordText(const QString& v, bool prefilled) {
  // passwordChanged stands for the text and the prefilled flag together, so it is also emitted
  // when the text stays the same and only the flag turns.
  const bool changed = v != password_ || prefilled != passwordPrefilled_;
  password_ = v;
  passwordPrefilled_ = prefilled;
  // A remembered password stays hidden until the user changes it.
  if (prefilled) setPasswordVisibleFlag(false);
  if (changed) emit passwordChanged();
}

void LoginController::setPasswordVisibleFlag(bool v) {
  if (passwordVisible_ == v) return;
  passwordVisible_ = v;
  emit passwordVisibleChanged();
}

void LoginController::togglePasswordVisible() {
  // A remembered password cannot be revealed. The first real edit goes through setPassword, which
  // clears the flag and makes the toggle work again.
  if (passwordPrefilled_) return;
  setPasswordVisibleFlag(!passwordVisible_);
}

void LoginController::setSendingCode(bool v) {
  if (sendingCode_ == v) return;
  sendingCode_ = v;
  emit sendingCodeChanged();
}

void LoginController::setResendCountdown(int v) {
  if (resendCountdown_ == v) return;
  resendCountdown_ = v;
  emit resendCountdownChanged();
}

void LoginController::setBuiltInInviteUsable(bool v) {
  if (builtInInviteUsable_ == v) return;
  builtInInviteUsable_ = v;
  emit builtInInviteUsableChanged();
}

// This flag and the two below read the configuration at each call and are false while there is no
// site service or no configuration yet. The form then asks for neither an e-mailed code nor an
// invitation.
bool LoginController::emailVerify() const {
  return deps_.site && deps_.site->config() && deps_.site->config()->isEmailVerify;
}
bool LoginController::inviteForce() const {
  return deps_.site && deps_.site->config() && deps_.site->config()->isInviteForce;
}
bool LoginController::anonymousRegister() const {
  return deps_.site && deps_.site->config() && deps_.site->config()->isAnonymousRegister;
}

void LoginController::clearErrors() {
  emailError_.reset();
  passwordError_.reset();
  confirmError_.reset();
  inviteError_.reset();
  codeError_.reset();
  emit errorsChanged();
}

// ---- modes ----------------------------------------------------------------------------------

void LoginController::prefill() {
  // The first saved credential fills in both fields. Without one, only the last used address is
  // restored and the password is emptied, which also drops the prefilled flag.
  const std::optional<SavedCredential> remembered = deps_.credentials ? deps_.credentials->first() : std::nullopt;
  if (remembered) {
    setEmail(remembered->email);
    setPasswordText(remembered->password, true);
    return;
  }
  setEmail(deps_.storage ? deps_.storage->readString(QString::fromLatin1(kLastEmailKey)) : QString());
  setPasswordText(QString(), false);
}

void LoginController::setMode(int next) {
  // The mode arrives as a plain number, so it is checked before the cast. The upper bound is
  // `forget`: a mode with a higher value would be refused until this line is changed.
  if (next < 0 || next > int(AuthMode::forget)) return;
  const AuthMode previous = mode_;
  mode_ = AuthMode(next);
  // Errors are cleared even when the mode stays the same, but the fields are touched only on a
  // real change, so choosing the current mode again keeps what was typed. modeChanged goes out
  // before the fields are reset, so its listeners still see the old values.
  clearErrors();
  if (mode_ != previous) emit modeChanged();
  if (mode_ == previous) return;
  // Going back to login restores the remembered values. The other fields are emptied when a
  // registration or reset mode is entered next.
  if (mode_ == AuthMode::login) {
    prefill();
    return;
  }
  setEmail(QString());
  setPasswordText(QString(), false);
  setInviteCode(QString());
  setConfirmPassword(QString());
  setEmailCode(QString());
}

void LoginController::runAfterUnfocus(bool fieldHadFocus, std::function<void()> action) {
  // With no focus to lose, the action runs at once, before this method returns. Otherwise it waits
  // kUnfocusWaitMs, and for that case switchMode's action tests its QPointer before using the
  // controller.
  if (!fieldHadFocus) {
    action();
    return;
  }
  Clock::instance().schedule(kUnfocusWaitMs, this, std::move(action));
}

void LoginController::switchMode(int next, bool fieldHadFocus) {
  if (busy()) return;
  QPointer<LoginController> self(this);
  runAfterUnfocus(fieldHadFocus, [self, next] {
    if (self) self->setMode(next);
  });
}

// ---- validation -----------------------------------------------------------------------------

bool LoginController::validate(bool confirm) {
  // All checks run before the result is formed, so the page can show every problem at once and not
  // just the first.
  emailError_ = EmailValidator::check(email_.trimmed());
  // Signing in asks only for a password: accounts made under older rules must still get in.
  passwordError_ = mode_ == AuthMode::login ? PasswordValidator::checkPresent(password_) : PasswordValidator::check(password_);
  // Login passes false because it does not use the second password; a mismatch left from before is
  // then cleared so that it cannot block the sign-in.
  if (confirm && confirmPassword_ != password_)
    confirmError_ = TextLookup::text(QStringLiteral("auth.passwordMismatch"));
  else
    confirmError_.reset();
  emit errorsChanged();
  return !emailError_ && !passwordError_ && !confirmError_;
}

QString LoginController::effectiveInviteCode() const {
  // While it is usable, the built-in code wins over a typed one. For the same reason
  // registerAccount skips its invitation checks in that case.
  if (builtInInviteUsable_) return deps_.builtInInviteCode;
  return inviteCode_.trimmed();
}

// ---- requests -------------------------------------------------------------------------------

void LoginController::submit() {
  QCoro::Task<void> started = submitAsync();
  Q_UNUSED(started);
}

QCoro::Task<void> LoginController::submitAsync() {
  switch (mode_) {
    case AuthMode::login: { auto next = login(); co_await std::move(next); break; }
    case AuthMode::registerAccount: { auto next = registerAccount(); co_await std::move(next); break; }
    case AuthMode::quickRegister: { auto next = quickRegister(); co_await std::move(next); break; }
    case AuthMode::forget: { auto next = resetPassword(); co_await std::move(next); break; }
  }
}

QCoro::Task<LoginController::Attempt> LoginController::runBusyCatching(std::function<QCoro::Task<void>()> step) {
  // A failure leaves as a value because C++ forbids co_await inside a catch handler, and callers
  // often have to wait for a dialog next. It also means that the busy step has ended before the
  // failure is handled. `failure` stays null on success.
  Attempt outcome;
  try {
    QCoro::Task<void> busyTask = runBusy<void>(std::move(step));
    co_await std::move(busyTask);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

void LoginController::showError(std::exception_ptr failure) {
  UiHost::instance().toast(AppToastType::error, ApiErrors::messageOf(failure));
  ErrorReports::captureUnexpected(failure);
}

void LoginController::sendEmailCode() {
  QCoro::Task<void> started = sendEmailCodeAsync();
  Q_UNUSED(started);
}

QCoro::Task<void> LoginController::sendEmailCodeAsync() {
  // A second press does nothing while a request runs or the countdown is above zero.
  if (sendingCode_ || resendCountdown_ > 0) co_return;
  const QString email = email_.trimmed();
  // Only the address is checked, since a code can be requested before the passwords are filled in.
  emailError_ = EmailValidator::check(email);
  emit errorsChanged();
  if (emailError_) co_return;
  setSendingCode(true);
  QPointer<LoginController> self(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> request = deps_.session->sendEmailCode(email, mode_ == AuthMode::forget);
    co_await std::move(request);
  } catch (...) {
    // The failure is kept until the controller is known to be alive. If the screen has closed
    // meanwhile, neither a toast nor a countdown follows.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    showError(failure);
  } else {
    UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("auth.codeSent")));
    startResendCountdown();
  }
  // This comes after the countdown has started. In the opposite order there would be a moment with
  // no request running and a countdown of zero, in which the code could be requested again.
  setSendingCode(false);
}

void LoginController::startResendCountdown() {
  setResendCountdown(kResendSeconds);
  Clock::instance().schedule(1000, this, [this] { tickResend(); });
}

void LoginController::tickResend() {
  if (resendCountdown_ < 1) return;
  setResendCountdown(resendCountdown_ - 1);
  // Each tick schedules the next one only while time is left. From 3, the ticks after one, two and
  // three seconds give 2, 1 and 0, and the last schedules nothing, so the value does not go below
  // zero.
  if (resendCountdown_ > 0) Clock::instance().schedule(1000, this, [this] { tickResend(); });
}

QCoro::Task<void> LoginController::resetPassword() {
  if (!validate(true)) co_return;
  if (emailCode_.isEmpty()) {
    codeError_ = TextLookup::text(QStringLiteral("auth.emailCodeRequired"));
    emit errorsChanged();
    co_return;
  }
  // validate leaves the code error alone, so an earlier "code required" has to be removed here.
  codeError_.reset();
  emit errorsChanged();
  // The values are copied before the first wait; edits made while the request runs do not change
  // what is sent.
  const QString email = email_.trimmed(), code = emailCode_, password = password_;
  QPointer<LoginController> self(this);
  QCoro::Task<Attempt> attempt = runBusyCatching([this, email, code, password]() -> QCoro::Task<void> {
    QCoro::Task<bool> request = deps_.session->resetPassword(email, code, password);
    co_await std::move(request);
  });
  const std::exception_ptr failure = (co_await std::move(attempt)).failure;
  if (!self) co_return;
  if (failure) {
    showError(failure);
    co_return;
  }
  UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("auth.resetDone")));
  setMode(int(AuthMode::login));
}

QCoro::Task<void> LoginController::registerAccount() {
  if (!validate(true)) co_return;
  if (emailVerify() && emailCode_.isEmpty()) {
    codeError_ = TextLookup::text(QStringLiteral("auth.emailCodeRequired"));
    emit errorsChanged();
    co_return;
  }
  // A missing invitation is an error only when the site demands one and the built-in code cannot
  // stand in for it.
  if (!builtInInviteUsable_ && inviteForce() && inviteCode_.trimmed().isEmpty()) {
    inviteError_ = TextLookup::text(QStringLiteral("auth.inviteCodeRequired"));
    emit errorsChanged();
    co_return;
  }
  if (!builtInInviteUsable_ && !inviteCode_.trimmed().isEmpty()) {
    // An optional code must still be well formed once something is typed: "AB-12" stops the
    // registration here, before a request is sent. Empty input was dealt with above, hence `false`
    // for required.
    if (auto problem = InviteCodeValidator::validate(inviteCode_.trimmed(), false)) {
      inviteError_ = *problem;
      emit errorsChanged();
      co_return;
    }
  }
  codeError_.reset();
  inviteError_.reset();
  emit errorsChanged();
  // These copies serve both the request and rememberSignIn below, so the credential saved is the
  // one that was registered, whatever the fields hold by then.
  const QString email = email_.trimmed(), code = emailCode_, invite = effectiveInviteCode(), password = password_;
  QPointer<LoginController> self(this);
  QCoro::Task<Attempt> attempt = runBusyCatching([this, email, code, invite, password]() -> QCoro::Task<void> {
    QCoro::Task<AuthData> request = deps_.session->registerAccount(email, code, invite, password);
    co_await std::move(request);
  });
  const std::exception_ptr failure = (co_await std::move(attempt)).failure;
  if (!self) co_return;
  if (failure) {
    showError(failure);
    co_return;
  }
  { auto next = clearInviteTraces(); co_await std::move(next); }
  if (!self) co_return;
  { auto next = rememberSignIn(email, password); co_await std::move(next); }
  if (!self) co_return;
  // The refresh is started but not awaited, so a slow answer does not keep the user on this
  // screen.
  startUserRefresh();
  leaveForShell();
}

QCoro::Task<void> LoginController::quickRegister() {
  // No form validation comes first, because the address and password are not typed here but come
  // back with the new account.
  const QString invite = effectiveInviteCode();
  QPointer<LoginController> self(this);
  AnonymousAccount account;
  // `account` is captured by reference. That works because it lives in this coroutine's frame, and
  // the frame waits for the step to end before it reads the result.
  QCoro::Task<Attempt> attempt = runBusyCatching([this, invite, &account]() -> QCoro::Task<void> {
    QCoro::Task<AnonymousAccount> request = deps_.session->quickRegister(invite);
    account = co_await std::move(request);
  });
  const std::exception_ptr failure = (co_await std::move(attempt)).failure;
  if (!self) co_return;
  if (failure) {
    showError(failure);
    co_return;
  }
  { auto next = clearInviteTraces(); co_await std::move(next); }
  if (!self) co_return;
  { auto next = rememberSignIn(account.email, account.password); co_await std::move(next); }
  if (!self) co_return;
  { auto next = QuickRegisterDialog::show(account.email, account.password); co_await std::move(next); }
  // Leaving comes only after the dialog has ended. It shows an address and password that the user
  // has not typed, and replacing the screen earlier would cut that short.
  if (!self) co_return;
  startUserRefresh();
  leaveForShell();
}

QCoro::Task<void> LoginController::login(bool confirmMigrate) {
  if (!validate(false)) co_return;
  const QString email = email_.trimmed(), password = password_;
  QPointer<LoginController> self(this);
  // finishLogin is part of the busy step, so the screen stays busy until the sign-in is
  // remembered. `self` is captured beside `this` because the controller may be gone when the
  // request returns.
  QCoro::Task<Attempt> attempt = runBusyCatching([this, self, email, password, confirmMigrate]() -> QCoro::Task<void> {
    QCoro::Task<AuthData> request = deps_.session->login(email, password, confirmMigrate);
    co_await std::move(request);
    if (self) { auto next = finishLogin(); co_await std::move(next); }
  });
  const std::exception_ptr failure = (co_await std::move(attempt)).failure;
  if (!self || !failure) co_return;
  { auto next = handleLoginFailure(failure, true); co_await std::move(next); }
}

QCoro::Task<void> LoginController::handleLoginFailure(std::exception_ptr failure, bool migrationAllowed) {
  // The handlers below only note which step comes next; the dialogs are awaited after the try
  // block, since co_await is not allowed inside a handler. A failure of another type keeps the
  // default and ends in a toast.
  enum class Next { migrate, totp, deviceLimit, toast } next = Next::toast;
  try {
    std::rethrow_exception(failure);
  } catch (const MigrateRequiredException&) {
    // With migrationAllowed false, as after the device limit sheet, this refusal is shown as an
    // ordinary error.
    next = migrationAllowed ? Next::migrate : Next::toast;
  } catch (const TotpRequiredException&) {
    next = Next::totp;
  } catch (const DeviceLimitException&) {
    next = Next::deviceLimit;
  } catch (...) {
  }
  switch (next) {
    case Next::migrate: { auto next = confirmMigration(); co_await std::move(next); break; }
    case Next::totp: { auto next = promptTotp(); co_await std::move(next); break; }
    case Next::deviceLimit: { auto next = handleDeviceLimit(failure); co_await std::move(next); break; }
    case Next::toast: showError(failure); break;
  }
}

QCoro::Task<void> LoginController::confirmMigration() {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("auth.migrate.title"));
  options.body = TextLookup::text(QStringLiteral("auth.migrate.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("auth.migrate.confirm"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  QPointer<LoginController> self(this);
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  // Declining ends quietly, with no toast. Accepting runs the whole login again with the
  // confirmation set, including validation and a fresh read of the fields.
  if (!self || !confirmed) co_return;
  { auto next = login(true); co_await std::move(next); }
}

QCoro::Task<void> LoginController::promptTotp() {
  // Address and password are fixed when the prompt opens, so each code tried goes with the same
  // credentials.
  const QString email = email_.trimmed(), password = password_;
  QPointer<LoginController> self(this);
  auto* prompt = new TotpLoginPrompt(
      [self, email, password](QString code) -> QCoro::Task<void> {
        // Throwing makes the attempt fail; a plain return would end it just as an accepted code
        // does.
        if (!self) throw StateError(QStringLiteral("sign-in screen closed"));
        LoginController* controller = self.data();
        QCoro::Task<void> busyTask = controller->runBusy<void>([controller, email, password, code]() -> QCoro::Task<void> {
          QCoro::Task<AuthData> request = controller->deps_.session->login(email, password, false, code);
          co_await std::move(request);
        });
        co_await std::move(busyTask);
      },
      this);
  // The prompt is a child of the controller and may be destroyed with it while the sheet is open,
  // so it is reached through this guard afterwards.
  QPointer<TotpLoginPrompt> promptGuard(prompt);
  QVariantMap properties;
  properties.insert(QStringLiteral("prompt"), QVariant::fromValue<QObject*>(prompt));
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("login.totp.title"));
  QCoro::Task<QVariant> sheet = UiHost::instance().sheet(QString::fromLatin1(kTotpSheetUrl), properties, options);
  const QVariant result = co_await std::move(sheet);
  // The stored exception is taken out before the prompt is released, because handleDeviceLimit
  // needs it to fill its sheet.
  std::exception_ptr deviceLimit = promptGuard ? promptGuard->deviceLimit() : nullptr;
  if (promptGuard) promptGuard->deleteLater();
  if (!self) co_return;
  if (result.typeId() == QMetaType::QString && result.toString() == TotpLoginPrompt::kDeviceLimitResult && deviceLimit) {
    { auto next = handleDeviceLimit(deviceLimit); co_await std::move(next); }
    co_return;
  }
  // True means that the callback above has already signed in, so only the follow-up is left and no
  // second login is sent. Any other result, such as that of a closed sheet, ends here without a
  // message.
  if (result.typeId() == QMetaType::Bool && result.toBool()) {
    QCoro::Task<Attempt> attempt = runBusyCatching([this]() -> QCoro::Task<void> {
      QCoro::Task<void> finish = finishLogin();
      co_await std::move(finish);
    });
    const std::exception_ptr failure = (co_await std::move(attempt)).failure;
    if (self && failure) showError(failure);
  }
}

QCoro::Task<void> LoginController::handleDeviceLimit(std::exception_ptr deviceLimit) {
  QPointer<LoginController> self(this);
  DeviceLimitInfo info;
  try {
    // Rethrowing is the way to get from an exception_ptr back to the typed exception and its
    // info(). A failure of another type opens no sheet.
    std::rethrow_exception(deviceLimit);
  } catch (const DeviceLimitException& e) {
    info = DeviceLimitInfo::fromJson(e.info());
  } catch (...) {
    co_return;
  }
  const QString deviceId = deps_.currentDeviceId ? deps_.currentDeviceId() : QString();
  auto* dialog = new DeviceLimitDialog(std::move(info), deviceId, deps_.kickDevice, this);
  QPointer<DeviceLimitDialog> dialogGuard(dialog);
  QVariantMap properties;
  properties.insert(QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog));
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("devices.limit.title"));
  QCoro::Task<QVariant> sheet = UiHost::instance().sheet(QString::fromLatin1(kDeviceLimitSheetUrl), properties, options);
  const QVariant result = co_await std::move(sheet);
  if (dialogGuard) dialogGuard->deleteLater();
  if (!self) co_return;
  // Only a boolean true leads to another login; closing the sheet in some other way leaves the
  // user on the form.
  if (!(result.typeId() == QMetaType::Bool && result.toBool())) co_return;

  // The login again, with e-mail and password only; a second refusal goes the way of the first
  // (the limit again opens this sheet again), except that no migration is offered.
  const QString email = email_.trimmed(), password = password_;
  QCoro::Task<Attempt> attempt = runBusyCatching([this, self, email, password]() -> QCoro::Task<void> {
    QCoro::Task<AuthData> request = deps_.session->login(email, password, false);
    co_await std::move(request);
    if (!self) co_return;
    QCoro::Task<void> finish = finishLogin();
    co_await std::move(finish);
  });
  const std::exception_ptr failure = (co_await std::move(attempt)).failure;
  // A repeated limit comes back here through handleLoginFailure, one call nested in the other,
  // until the login succeeds, fails differently or the user closes the sheet.
  if (!self || !failure) co_return;
  { auto next = handleLoginFailure(failure, false); co_await std::move(next); }
}

// ---- after success --------------------------------------------------------------------------

QCoro::Task<void> LoginController::finishLogin() {
  // The order matters: the sign-in is remembered while the fields are still at hand, and the move
  // to the shell comes last because it can end the life of this controller.
  QPointer<LoginController> self(this);
  { auto next = rememberSignIn(email_.trimmed(), password_); co_await std::move(next); }
  if (!self) co_return;
  if (deps_.storage) {
    try {
      { auto next = deps_.storage->remove(QString::fromLatin1(kIpMatchKey)); co_await std::move(next); }
    } catch (...) {
      AppLogger::warn(QStringLiteral("sign-in: clearing the invitation match failed"), std::current_exception());
    }
  }
  if (!self) co_return;
  // The store catalogue belongs to the store controller, which this build does not register.
  detachTask(refreshUserThenBind(ServiceRegistry::instance().find<UserService>()), QStringLiteral("sign-in follow-up"));
  leaveForShell();
}

QCoro::Task<void> LoginController::rememberSignIn(QString email, QString password) {
  // The screen may close while the address is written; the sign-in is remembered all the same,
  // through the store the application keeps.
  LocalStorage* storage = deps_.storage;
  // `deps_` goes away with the controller, so both stores are taken into locals before the first
  // wait and no member is used after it.
  QPointer<CredentialsStore> credentials(deps_.credentials);
  // The session exists already: a sign-in that cannot be remembered still goes on.
  try {
    // Both steps share one try block: if writing the address throws, the credential is not saved
    // either.
    if (storage) { auto next = storage->write(QString::fromLatin1(kLastEmailKey), email); co_await std::move(next); }
    if (credentials) { auto next = credentials->remember(email, password); co_await std::move(next); }
  } catch (...) {
    AppLogger::error(QStringLiteral("sign-in: remembering the sign-in failed"), std::current_exception());
  }
}

QCoro::Task<void> LoginController::clearInviteTraces() {
  // A new account is not bound to a code that came by a link: the registration had its own.
  if (auto* invites = ServiceRegistry::instance().find<PendingInvitePort>()) invites->clearPendingInvite();
  // The pending code has been dropped by now, so that part works without storage too.
  if (!deps_.storage) co_return;
  try {
    { auto next = deps_.storage->remove(QString::fromLatin1(kIpMatchKey)); co_await std::move(next); }
  } catch (...) {
    AppLogger::warn(QStringLiteral("registration: clearing the invitation match failed"), std::current_exception());
  }
}

void LoginController::startUserRefresh() {
  // Unlike the follow-up of a login, this one offers no invitation to bind, since
  // clearInviteTraces has just discarded it.
  if (auto* users = ServiceRegistry::instance().find<UserService>()) {
    QCoro::Task<void> refresh = refreshUser(users);
    Q_UNUSED(refresh);
  }
}

void LoginController::leaveForShell() { UiHost::instance().replaceAll(AppRoutes::kShell); }

// ---- registration choice and built-in invitation ---------------------------------------------

void LoginController::chooseRegistration(bool fieldHadFocus) {
  QCoro::Task<void> started = chooseRegistrationAsync(fieldHadFocus);
  Q_UNUSED(started);
}

QCoro::Task<void> LoginController::chooseRegistrationAsync(bool fieldHadFocus) {
  if (busy()) co_return;
  QPointer<LoginController> self(this);
  if (fieldHadFocus) { auto next = Clock::instance().sleep(kUnfocusWaitMs); co_await std::move(next); }
  // The wait above may have outlived the screen, and the next lines read the site flags through
  // the controller.
  if (!self) co_return;
  QVariantMap properties;
  properties.insert(QStringLiteral("anonymousAllowed"), anonymousRegister());
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("auth.registerChoose.title"));
  QCoro::Task<QVariant> sheet = UiHost::instance().sheet(QString::fromLatin1(kRegisterChooseUrl), properties, options);
  const QVariant result = co_await std::move(sheet);
  if (!self || !result.isValid()) co_return;
  bool ok = false;
  const int next = result.toInt(&ok);
  // Only the two registration modes are accepted. A text such as "abc" leaves `ok` false, and the
  // number of the login or reset mode is ignored.
  if (ok && (next == int(AuthMode::registerAccount) || next == int(AuthMode::quickRegister))) setMode(next);
}

QCoro::Task<void> LoginController::checkBuiltInInvite() {
  QPointer<LoginController> self(this);
  // The stored flag has the opposite sense, true for a refused code, hence the negation. It gives
  // the form a state to work with until the service answers.
  if (deps_.storage) setBuiltInInviteUsable(!deps_.storage->readBool(QString::fromLatin1(kBuiltInInvalidKey)));
  if (!deps_.invites || deps_.builtInInviteCode.isEmpty()) co_return;
  bool valid = false;
  try {
    QCoro::Task<bool> check = deps_.invites->checkBuiltIn(deps_.builtInInviteCode);
    valid = co_await std::move(check);
  } catch (...) {
    co_return;  // the cached answer stays in force; nothing is shown or logged
  }
  if (!self) co_return;
  // The answer is stored for the next start. A failed write is ignored on purpose, because the
  // answer still applies to this screen.
  if (deps_.storage) {
    try {
      { auto next = deps_.storage->write(QString::fromLatin1(kBuiltInInvalidKey), !valid); co_await std::move(next); }
    } catch (...) {
    }
  }
  if (!self) co_return;
  // With `valid` false, true is stored under the key and the flag turns off, so
  // effectiveInviteCode returns the typed code from then on.
  setBuiltInInviteUsable(valid);
}

}  // namespace vosk

/*
 * Runs the account maintenance requests and reports their outcome by toast or to QML callbacks.
 * The invokables detach a coroutine; saving, token reset, deletion and sign-out each have a task
 * method that works through account_. Since the controller may be destroyed while a request waits,
 * the tasks copy the shared account pointer first and check a QPointer before touching members
 * again. savingKey_ and deleting_ mark a running request and turn away a second one.
 */
#include "app/account/profile_edit_controller.h"

#include "app/account/profile_account_port.h"
#include "app/account/profile_feedback.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {
namespace {

QString t(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }

void callDone(const QJSValue& done, const QJSValueList& args = {}) {
  // A missing callback, such as the default QJSValue(), is simply skipped.
  if (done.isCallable()) QJSValue(done).call(args);
}

}  // namespace

ProfileEditController::ProfileEditController(std::shared_ptr<ProfileAccountPort> account, ProfileCredentialsPort* credentials,
                                             QObject* parent)
    : QObject(parent), account_(std::move(account)), credentials_(credentials) {}

void ProfileEditController::setUser(std::shared_ptr<const UserInfo> user) {
  user_ = std::move(user);
  emit userChanged();
}

QString ProfileEditController::email() const {
  return user_ && !user_->email.isEmpty() ? user_->email : QStringLiteral("—");
}

QString ProfileEditController::accountLine() const {
  if (!user_) return QString();
  // A missing date drops its part, and the separator appears only between two.
  QStringList parts;
  if (user_->createdAt) parts << t("profile.edit.createdAt") + QStringLiteral(": ") + Format::date(*user_->createdAt);
  if (user_->lastLoginAt) parts << t("profile.edit.lastLoginAt") + QStringLiteral(": ") + Format::date(*user_->lastLoginAt);
  return parts.join(QStringLiteral("  ·  "));
}

void ProfileEditController::setSavingKey(const QString& key) {
  if (key == savingKey_) return;
  savingKey_ = key;
  emit savingKeyChanged();
}

void ProfileEditController::setDeleting(bool deleting) {
  if (deleting == deleting_) return;
  deleting_ = deleting;
  emit deletingChanged();
}

void ProfileEditController::save(const QString& key, bool on) { detachTask(saveTask(key, on), QStringLiteral("preference save")); }

QCoro::Task<void> ProfileEditController::saveTask(QString key, bool on) {
  // One preference at a time: a save started while another runs is dropped.
  if (!savingKey_.isEmpty()) co_return;
  std::optional<int> autoRenewal, remindExpire, remindTraffic;
  if (key == QLatin1String("autoRenewal"))
    autoRenewal = on ? 1 : 0;
  else if (key == QLatin1String("remindExpire"))
    remindExpire = on ? 1 : 0;
  else if (key == QLatin1String("remindTraffic"))
    remindTraffic = on ? 1 : 0;
  else
    co_return;
  // Set only once the key is known to be valid; after the early return above nothing would clear
  // it again.
  setSavingKey(key);
  QPointer<ProfileEditController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  std::exception_ptr failure;
  try {
    co_await account->updatePreferences(autoRenewal, remindExpire, remindTraffic);
    // The switches follow the user record, so it has to be fetched again before the new state can
    // show.
    co_await account->refreshUserInfo();
    ProfileFeedback::success("profile.edit.saved");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) ProfileFeedback::failed(failure);
  // Reached after success and failure alike, so the next save can start.
  if (self) setSavingKey(QString());
}

void ProfileEditController::resetSubscribeToken(const QJSValue& onDone) {
  detachTask(
      [](QPointer<ProfileEditController> self, QJSValue done) -> QCoro::Task<void> {
        if (self) co_await self->resetSubscribeTokenTask();
        callDone(done);
      }(this, onDone),
      QStringLiteral("subscription token reset"));
}

QCoro::Task<void> ProfileEditController::resetSubscribeTokenTask() {
  const std::shared_ptr<ProfileAccountPort> account = account_;
  ConfirmOptions options;
  options.title = t("profile.reset_subscribe_token.confirm.title");
  options.body = t("profile.reset_subscribe_token.confirm.body");
  options.confirmLabel = t("common.confirm");
  options.cancelLabel = t("common.cancel");
  options.destructive = true;
  // The dialog is given the work itself. The reset comes before the reload so that the server list
  // is fetched after the token request has finished, and the closure holds its own share of the
  // account.
  options.action = [account]() -> QCoro::Task<void> {
    co_await account->resetSubscribeToken();
    co_await account->refreshServerList();
  };
  const bool done = co_await UiHost::instance().confirm(std::move(options));
  if (done) ProfileFeedback::success("profile.reset_subscribe_token.done");
}

void ProfileEditController::openDeleteSheet(const QJSValue& onDone) {
  detachTask(
      [](QString title, QVariant controller, QJSValue done) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QStringLiteral("controller"), controller);
        const QString url = QString::fromLatin1(kDeleteSheetUrl);
        const SheetOptions options{title, true};
        QCoro::Task<QVariant> shown = UiHost::instance().sheet(url, properties, options);
        co_await std::move(shown);
        callDone(done);
      }(t("profile.delete_account.sheet.title"), QVariant::fromValue<QObject*>(this), onDone),
      QStringLiteral("account deletion sheet"));
}

void ProfileEditController::deleteAccount(const QString& password, const QJSValue& onDone) {
  detachTask(
      [](QPointer<ProfileEditController> self, QString password, QJSValue done) -> QCoro::Task<void> {
        if (!self) co_return;
        // Copied before the await because the sign-out below must go ahead even if the controller
        // is destroyed meanwhile.
        const std::shared_ptr<ProfileAccountPort> account = self->account_;
        const std::optional<QString> error = co_await self->deleteAccountTask(password);
        // The second argument tells the two empty texts apart: a deletion gives ("", true), a
        // failure already shown as a toast gives ("", false), and an empty password gives
        // (message, false).
        callDone(done, {QJSValue(error.value_or(QString())), QJSValue(!error.has_value())});
        if (!error) co_await signOutAfterDelay(account);
      }(this, password, onDone),
      QStringLiteral("account deletion"));
}

QCoro::Task<std::optional<QString>> ProfileEditController::deleteAccountTask(QString password) {
  // The password goes exactly as typed; only an empty field is refused here.
  if (password.isEmpty()) co_return t("profile.delete_account.password.required");
  // A second call during a running deletion sends nothing and returns an empty text, not nullopt,
  // so its caller does not start a sign-out.
  if (deleting_) co_return QString();
  setDeleting(true);
  QPointer<ProfileEditController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  // Borrowed pointer: the credentials port must outlive this coroutine, even when the controller
  // does not.
  ProfileCredentialsPort* credentials = credentials_;
  // Taken before the request, so the entry to forget is known whatever the deletion does to the
  // account's data.
  const QString email = account->accountEmail();
  std::exception_ptr failure;
  bool deleted = false;
  try {
    deleted = co_await account->deleteAccount(password);
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is released before the outcome is examined, so each path below leaves it clear.
  if (self) setDeleting(false);
  if (failure) {
    ProfileFeedback::failed(failure);
    co_return QString();
  }
  if (!deleted) {
    ProfileFeedback::refused();
    co_return QString();
  }
  ProfileFeedback::success("profile.delete_account.done");
  if (credentials) {
    try {
      co_await credentials->accountDeleted(email);
    } catch (...) {
      // The account is already deleted at this point, so a failure here is only logged and the
      // sign-out still follows.
      ServiceLog::warn(QStringLiteral("remembered sign-in removal failed"));
    }
  }
  co_return std::nullopt;
}

// Static, with the pointer taken by value, so the wait does not depend on a controller being
// alive.
QCoro::Task<void> ProfileEditController::signOutAfterDelay(std::shared_ptr<ProfileAccountPort> account) {
  co_await Clock::instance().sleep(kSignOutDelayMs);
  co_await account->signOut();
}

void ProfileEditController::confirmSignOut(const QJSValue& onDone) {
  detachTask(
      [](QPointer<ProfileEditController> self, QJSValue done) -> QCoro::Task<void> {
        if (self) co_await self->confirmSignOutTask();
        callDone(done);
      }(this, onDone),
      QStringLiteral("sign-out"));
}

QCoro::Task<void> ProfileEditController::confirmSignOutTask() {
  const std::shared_ptr<ProfileAccountPort> account = account_;
  ConfirmOptions options;
  options.title = t("profile.logout");
  options.body = t("profile.logout.confirm");
  options.confirmLabel = t("profile.logout");
  options.destructive = true;
  // The sign-out is the dialog's action, so the dialog's answer needs no handling here.
  options.action = [account]() -> QCoro::Task<void> { co_await account->signOut(); };
  co_await UiHost::instance().confirm(std::move(options));
}

}  // namespace vosk

/*
 * Takes a password change from the typed texts to the sign-out. The task validates first and
 * contacts the account port only when no field has an error. After an accepted change it updates
 * the remembered sign-in, waits, then signs out; a refusal is reported without signing out.
 * Whatever is needed after a suspension is held in locals, because the controller may be gone by
 * then.
 */
#include "app/account/password_change_controller.h"

#include "app/account/password_validator.h"
#include "app/account/profile_account_port.h"
#include "app/account/profile_feedback.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

}  // namespace

PasswordChangeController::PasswordChangeController(std::shared_ptr<ProfileAccountPort> account, ProfileCredentialsPort* credentials,
                                                   QObject* parent)
    : BaseController(parent), account_(std::move(account)), credentials_(credentials) {}

QString PasswordChangeController::requiredError(const QString& text) {
  // Only a trimmed copy is tested: three spaces count as blank, while a text with outer spaces
  // passes unchanged.
  if (!text.trimmed().isEmpty()) return QString();
  return t("validator.required", {{QStringLiteral("field"), t("validator.field")}});
}

PasswordChangeController::Errors PasswordChangeController::validate(const QString& current, const QString& next,
                                                                    const QString& confirm) {
  Errors e;
  e.current = requiredError(current);
  // The current password has no minimum here, so an older short one can still be replaced; 128
  // characters pass and 129 fail.
  if (e.current.isEmpty() && current.size() > PasswordValidator::kMaxLength)
    e.current = t("validator.password.tooLong", {{QStringLiteral("max"), QString::number(PasswordValidator::kMaxLength)}});
  e.next = PasswordValidator::check(next).value_or(QString());
  // The confirmation is judged only once the new password is valid, so a too short one shows a
  // single error. Reusing the current password is also reported in the confirm field.
  if (e.next.isEmpty()) {
    if (confirm.isEmpty())
      e.confirm = t("validator.password.required");
    else if (confirm != next)
      e.confirm = t("password.mismatch");
    else if (!current.isEmpty() && current == next)
      e.confirm = t("password.sameAsOld");
  }
  return e;
}

void PasswordChangeController::setErrors(Errors errors) {
  errors_ = std::move(errors);
  emit errorsChanged();
}

void PasswordChangeController::submit(const QString& current, const QString& next, const QString& confirm) {
  // submitTask takes its texts by value, so the detached task does not depend on these references.
  detachTask(submitTask(current, next, confirm), QStringLiteral("password change"));
}

QCoro::Task<void> PasswordChangeController::submitTask(QString current, QString next, QString confirm) {
  if (busy()) co_return;
  Errors errors = validate(current, next, confirm);
  const bool invalid = errors.any();
  // Publishing an empty set matters too, as it clears the errors of the previous try. The result
  // of any() is read beforehand because the errors are moved away here.
  setErrors(std::move(errors));
  if (invalid) co_return;
  setBusy(true);
  QPointer<PasswordChangeController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  // Only the pointer is copied, so unlike the shared account port this object must outlive the
  // request by other means.
  ProfileCredentialsPort* credentials = credentials_;
  const QString email = account->accountEmail();
  std::exception_ptr failure;
  try {
    const bool changed = co_await account->changePassword(current, next);
    if (changed) {
      ProfileFeedback::success("password.success");
      // The remembered sign-in must not keep the old password; a failure to update it is only
      // logged and does not hold up the sign-out.
      if (credentials) {
        try {
          co_await credentials->passwordChanged(email, next);
        } catch (...) {
          ServiceLog::warn(QStringLiteral("remembered sign-in update failed"));
        }
      }
      // The busy flag stays set during this wait, so another submit is turned away until the
      // sign-out has ended.
      co_await Clock::instance().sleep(kSignOutDelayMs);
      co_await account->signOut();
    } else {
      ProfileFeedback::refused();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) ProfileFeedback::failed(failure);
  // The QPointer is null once the controller has been destroyed, and then there is no flag left to
  // reset.
  if (self) setBusy(false);
}

}  // namespace vosk

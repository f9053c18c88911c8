/*
 * Runs each sign-in request through the repository and, once it succeeds, hands the session to
 * persist before returning the result. A caller that gets the data therefore finds the store write
 * already attempted. A failed request throws before persist and leaves the session controller
 * untouched. Code sending and password reset only pass through.
 */
#include "app/account/auth_session.h"

#include "app/account/auth_repository.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/secret_store.h"
#include "app/foundation/session_controller.h"

namespace vosk {

AuthSession::AuthSession(SessionController* session, AuthRepository* repository, SecretStore* secureStorage,
                         QObject* parent)
    : QObject(parent), session_(session), repository_(repository), storage_(secureStorage) {}

QCoro::Task<AuthData> AuthSession::login(QString email, QString password, bool confirmMigrate, QString totpCode) {
  QCoro::Task<AuthData> request = repository_->login(email, password, confirmMigrate, totpCode);
  AuthData data = co_await std::move(request);
  { auto next = persist(data); co_await std::move(next); }
  co_return data;
}

QCoro::Task<AuthData> AuthSession::registerAccount(QString email, QString emailCode, QString inviteCode, QString password) {
  QCoro::Task<AuthData> request = repository_->registerAccount(email, emailCode, inviteCode, password);
  AuthData data = co_await std::move(request);
  { auto next = persist(data); co_await std::move(next); }
  co_return data;
}

QCoro::Task<AnonymousAccount> AuthSession::quickRegister(QString inviteCode) {
  QCoro::Task<AnonymousAccount> request = repository_->anonymous(inviteCode);
  // Only the auth part is persisted. The generated e-mail and password are not stored here and
  // reach the caller through the returned account.
  AnonymousAccount account = co_await std::move(request);
  { auto next = persist(account.auth); co_await std::move(next); }
  co_return account;
}

QCoro::Task<bool> AuthSession::sendEmailCode(QString email, bool forget) {
  QCoro::Task<bool> request = repository_->sendEmailCode(email, forget);
  co_return co_await std::move(request);
}

QCoro::Task<bool> AuthSession::resetPassword(QString email, QString emailCode, QString newPassword) {
  QCoro::Task<bool> request = repository_->resetPassword(email, emailCode, newPassword);
  co_return co_await std::move(request);
}

// The data is taken by value so that it lives in the coroutine's frame across the awaited write.
QCoro::Task<void> AuthSession::persist(AuthData data) {
  // A destroyed controller makes its QPointer null; the value is then still written to the store.
  if (session_) {
    // Listeners see the signed-in state before the value reaches the store.
    session_->setAuthData(data.authData);
    session_->setToken(data.token);
    // Set last, so that whatever reacts to the signed-in flag finds both values in place.
    session_->setLoggedIn(true);
  }
  if (!storage_) co_return;
  // Only authData is written; token and userId are not. Swallowing the failure lets login and both
  // registrations still return their result.
  try {
    { auto next = storage_->write(QString::fromLatin1(SessionController::kTokenName), data.authData); co_await std::move(next); }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    AppLogger::error(QStringLiteral("auth token persist failed (session-only login)"), failure);
    ErrorReporter::instance().captureException(failure);
  }
  // The analytics user hook has no effect in this build.
}

}  // namespace vosk

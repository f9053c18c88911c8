/*
 * Turns the JSON from AuthApi into account records and refuses a result whose authorization value
 * is empty. Login alone has its failures translated: the service's error code selects an exception
 * that the caller can act on. Registration, quick registration and the two boolean requests let
 * errors from AuthApi through as they are.
 */
#include "app/account/auth_repository.h"

#include "app/account/auth_api.h"
#include "app/account/device_limit_info.h"
#include "app/foundation/state_error.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"

namespace vosk {
namespace {

// The text is the one AuthApi::authResponseData uses, so a missing data object and an empty
// authorization value look the same to the caller.
AuthData sessionOf(AuthData data) {
  if (data.authData.isEmpty()) throw StateError(QStringLiteral("Invalid auth response"));
  return data;
}

// The ApiException behind a failure: the error itself or the one a transport failure carries.
std::optional<ApiException> apiExceptionOf(std::exception_ptr error) {
  try {
    // Rethrowing lets the catch clauses sort the stored error by its type.
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e;
  } catch (const TransportError& e) {
    // A transport error without an API cause ends in nullopt, like any unrelated exception.
    if (const ApiException* api = e.apiCause()) return *api;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

AuthRepository::AuthRepository(AuthApi* api) : api_(api) {}

void AuthRepository::rethrowLoginError(std::exception_ptr error) {
  const std::optional<ApiException> api = apiExceptionOf(error);
  if (api && api->errorCode()) {
    const QString& code = *api->errorCode();
    if (code == QLatin1String("APP_MIGRATE_REQUIRED")) throw MigrateRequiredException();
    if (code == QLatin1String("APP_TOTP_REQUIRED")) throw TotpRequiredException();
    // Without an object in data there is no device list to offer, so the error falls through and
    // is rethrown unchanged.
    if (code == QLatin1String("APP_DEVICE_LIMIT_REACHED") && api->data() && api->data()->is_object()) {
      // Read once here so that an unreadable list fails now, as an unreadable reply.
      (void)DeviceLimitInfo::fromJson(*api->data());
      throw DeviceLimitException(*api->data(), api->message());
    }
  }
  std::rethrow_exception(error);
}

QCoro::Task<AuthData> AuthRepository::login(QString email, QString password, bool confirmMigrate, QString totpCode) {
  Json data;
  std::exception_ptr failure;
  // Only the request is inside the try: an error from reading the reply below does not pass
  // through rethrowLoginError.
  try {
    QCoro::Task<Json> request = api_->login(email, password, confirmMigrate, totpCode);
    data = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowLoginError(failure);
  co_return sessionOf(AuthData::fromJson(data));
}

QCoro::Task<AuthData> AuthRepository::registerAccount(QString email, QString emailCode, QString inviteCode, QString password) {
  // The password comes last in this method but second in AuthApi. All four arguments are QString,
  // so the compiler would not notice a swap.
  QCoro::Task<Json> request = api_->registerAccount(email, password, emailCode, inviteCode);
  const Json data = co_await std::move(request);
  co_return sessionOf(AuthData::fromJson(data));
}

QCoro::Task<AnonymousAccount> AuthRepository::anonymous(QString inviteCode) {
  QCoro::Task<Json> request = api_->anonymous(inviteCode);
  const Json data = co_await std::move(request);
  AnonymousAccount account = AnonymousAccount::fromJson(data);
  account.auth = sessionOf(account.auth);
  co_return account;
}

QCoro::Task<bool> AuthRepository::sendEmailCode(QString email, bool forget) {
  QCoro::Task<bool> request = api_->sendEmailCode(email, forget);
  co_return co_await std::move(request);
}

QCoro::Task<bool> AuthRepository::resetPassword(QString email, QString emailCode, QString newPassword) {
  QCoro::Task<bool> request = api_->resetPassword(email, emailCode, newPassword);
  co_return co_await std::move(request);
}

}  // namespace vosk

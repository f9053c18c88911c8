#pragma once
#include "app/account/anonymous_account.h"
#include "app/account/auth_data.h"

#include <QCoro/QCoroTask>
#include <exception>

namespace vosk {

class AuthApi;

// Reads the `auth/` replies into records and turns the login's three answers that need a
// decision (migration, second factor, device limit) into their exceptions.
class AuthRepository {
 public:
  explicit AuthRepository(AuthApi* api);

  // A reply without a session (an empty `auth_data`) fails as an invalid auth response.
  QCoro::Task<AuthData> login(QString email, QString password, bool confirmMigrate, QString totpCode);
  QCoro::Task<AuthData> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
  QCoro::Task<AnonymousAccount> anonymous(QString inviteCode);
  QCoro::Task<bool> sendEmailCode(QString email, bool forget);
  QCoro::Task<bool> resetPassword(QString email, QString emailCode, QString newPassword);

  // The login's failure as the caller sees it: MigrateRequiredException, TotpRequiredException,
  // DeviceLimitException (only with a readable `data` object), else the error unchanged.
  [[noreturn]] static void rethrowLoginError(std::exception_ptr error);

 private:
  AuthApi* api_;
};

}  // namespace vosk

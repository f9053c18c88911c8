#pragma once
#include "app/account/anonymous_account.h"
#include "app/account/auth_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace vosk {

class AuthRepository;
class SecretStore;
class SessionController;

// The sign-in side of the session: turns a login, a registration or a quick registration into
// a signed-in SessionController (and the stored authorization value), and carries the two
// requests that need no session. The session controller itself lives below the service client;
// these operations belong to it and are kept beside the account screens that call them.
class AuthSession : public QObject {
  Q_OBJECT
 public:
  AuthSession(SessionController* session, AuthRepository* repository, SecretStore* secureStorage,
              QObject* parent = nullptr);

  QCoro::Task<AuthData> login(QString email, QString password, bool confirmMigrate = false, QString totpCode = {});
  QCoro::Task<AuthData> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
  QCoro::Task<AnonymousAccount> quickRegister(QString inviteCode);
  QCoro::Task<bool> sendEmailCode(QString email, bool forget);
  QCoro::Task<bool> resetPassword(QString email, QString emailCode, QString newPassword);

  // Signs the session in at once, then stores the authorization value. A failed write is
  // logged and reported; the session then lasts for this run only. Never fails.
  QCoro::Task<void> persist(AuthData data);

 private:
  QPointer<SessionController> session_;
  AuthRepository* repository_;
  SecretStore* storage_;
};

}  // namespace vosk

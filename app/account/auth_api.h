#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace vosk {

class ApiClient;

// The requests of the `auth/` area. The service client seals and signs them but adds no
// session authorization. Their replies may carry tokens and generated passwords, so no error
// text made here quotes a reply.
class AuthApi {
 public:
  static constexpr const char* kSendEmailCodePath = "/api/v1/app/auth/sendEmailVerify";
  static constexpr const char* kResetPasswordPath = "/api/v1/app/auth/forget";
  static constexpr const char* kAnonymousPath = "/api/v1/app/auth/anonymous";
  static constexpr const char* kRegisterPath = "/api/v1/app/auth/register";
  static constexpr const char* kLoginPath = "/api/v1/app/auth/login";

  explicit AuthApi(ApiClient* client);
  virtual ~AuthApi();

  // True when the reply's data is true.
  QCoro::Task<bool> sendEmailCode(QString email, bool forget);
  QCoro::Task<bool> resetPassword(QString email, QString emailCode, QString newPassword);
  // The reply's `data` object (see authResponseData).
  QCoro::Task<Json> anonymous(QString inviteCode);
  QCoro::Task<Json> registerAccount(QString email, QString password, QString emailCode, QString inviteCode);
  QCoro::Task<Json> login(QString email, QString password, bool confirmMigrate, QString totpCode);

  // The body's `data` when it is an object; otherwise StateError "Invalid auth response".
  static Json authResponseData(const Json& body);

 protected:
  // POSTs the body and answers the opened reply body (the empty object when there is none).
  virtual QCoro::Task<Json> post(QString path, Json body);

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk

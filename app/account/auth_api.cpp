/*
 * Builds the JSON body of each request that opens or recovers an account and sends it through the
 * virtual post. The replies are reduced in one of two ways: code sending and password reset to a
 * boolean, the three requests that open a session to the reply's data object. A failure in post
 * reaches the awaiting caller as it is.
 */
#include "app/account/auth_api.h"

#include "app/foundation/state_error.h"
#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

AuthApi::AuthApi(ApiClient* client) : client_(client) {}
AuthApi::~AuthApi() = default;

// client_ is a QPointer, so data() gives null once the client is destroyed; it is read anew for
// each request.
QCoro::Task<Json> AuthApi::post(QString path, Json body) {
  QCoro::Task<Json> reply = PageReader::post(client_.data(), path, std::move(body));
  co_return co_await std::move(reply);
}

// A missing, null or array data fails alike: {"data":[]} throws, while {"data":{}} passes as an
// empty object.
Json AuthApi::authResponseData(const Json& body) {
  if (body.is_object())
    if (const auto it = body.find("data"); it != body.end() && it->is_object()) return *it;
  throw StateError(QStringLiteral("Invalid auth response"));
}

QCoro::Task<bool> AuthApi::sendEmailCode(QString email, bool forget) {
  Json body = Json::object();
  body["email"] = email.toStdString();
  // Sent as the number 1 or 0, not as a JSON boolean.
  body["isforget"] = forget ? 1 : 0;
  QCoro::Task<Json> reply = post(QString::fromLatin1(kSendEmailCodePath), std::move(body));
  co_return ApiResponse::dataIsTrue(co_await std::move(reply));
}

QCoro::Task<bool> AuthApi::resetPassword(QString email, QString emailCode, QString newPassword) {
  Json body = Json::object();
  body["email"] = email.toStdString();
  body["password"] = newPassword.toStdString();
  body["email_code"] = emailCode.toStdString();
  QCoro::Task<Json> reply = post(QString::fromLatin1(kResetPasswordPath), std::move(body));
  co_return ApiResponse::dataIsTrue(co_await std::move(reply));
}

QCoro::Task<Json> AuthApi::anonymous(QString inviteCode) {
  Json body = Json::object();
  // An empty code leaves the key out, so the body may be just {}.
  if (!inviteCode.isEmpty()) body["invite_code"] = inviteCode.toStdString();
  QCoro::Task<Json> reply = post(QString::fromLatin1(kAnonymousPath), std::move(body));
  co_return authResponseData(co_await std::move(reply));
}

QCoro::Task<Json> AuthApi::registerAccount(QString email, QString password, QString emailCode, QString inviteCode) {
  Json body = Json::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  if (!emailCode.isEmpty()) body["email_code"] = emailCode.toStdString();
  if (!inviteCode.isEmpty()) body["invite_code"] = inviteCode.toStdString();
  QCoro::Task<Json> reply = post(QString::fromLatin1(kRegisterPath), std::move(body));
  co_return authResponseData(co_await std::move(reply));
}

QCoro::Task<Json> AuthApi::login(QString email, QString password, bool confirmMigrate, QString totpCode) {
  Json body = Json::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  // With confirmMigrate false and no TOTP code the body holds only email and password.
  if (confirmMigrate) body["confirm_migrate"] = true;
  if (!totpCode.isEmpty()) body["totp_code"] = totpCode.toStdString();
  QCoro::Task<Json> reply = post(QString::fromLatin1(kLoginPath), std::move(body));
  co_return authResponseData(co_await std::move(reply));
}

}  // namespace vosk

/*
 * Sends the account requests through the client and reduces each reply to what the caller needs.
 * Requests without arguments post an empty HttpBody, the others a JSON object. Most replies pass
 * through ApiResponse; the token, two-factor set-up and gift card replies are checked here because
 * their shapes differ. Nothing is caught, so both transport failures and the StateErrors thrown
 * here reach the caller.
 */
#include "app/service/data/user_api.h"

#include "app/service/transport/api_client.h"
#include "app/foundation/state_error.h"
#include "app/service/models/api_response.h"
#include "app/service/models/json_read.h"

namespace vosk {
namespace {

// A missing member and one that is not a string both give a null QString, so callers cannot tell
// them apart.
QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

QCoro::Task<Json> UserApi::info() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kInfoPath), HttpBody{});
  co_return ApiResponse::dataMap(response.body);
}

QCoro::Task<Json> UserApi::subscription() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kSubscribePath), HttpBody{});
  co_return ApiResponse::dataMap(response.body);
}

QCoro::Task<Json> UserApi::stats() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kStatPath), HttpBody{});
  // The statistics are read as a list, unlike the two requests above, which take `data` as a map.
  co_return ApiResponse::dataList(response.body);
}

QCoro::Task<bool> UserApi::changePassword(const QString& current, const QString& next) {
  Json body = Json::object();
  // Both passwords are copied into the body before the await, so the reference parameters are not
  // used after suspension.
  body["old_password"] = current.toStdString();
  body["new_password"] = next.toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kChangePasswordPath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<bool> UserApi::update(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                                  std::optional<int> remindTraffic) {
  Json body = Json::object();
  // An unset option is left out of the body, while a set one is sent as 0 or 1. So update(5,
  // nullopt, 0) sends auto_renewal 1 and remind_traffic 0 and does not mention remind_expire.
  if (autoRenewal) body["auto_renewal"] = *autoRenewal ? 1 : 0;
  if (remindExpire) body["remind_expire"] = *remindExpire ? 1 : 0;
  if (remindTraffic) body["remind_traffic"] = *remindTraffic ? 1 : 0;
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kUpdatePath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<QString> UserApi::resetSubscribeToken() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kResetSubscribeTokenPath), HttpBody{});
  const Json* data = response.body.is_object() ? JsonRead::find(response.body, "data") : nullptr;
  // Missing or null `data` gives an empty string, which callers must treat as no token received;
  // any other non-string value is an error.
  if (!data || data->is_null()) co_return QString();
  if (!data->is_string()) throw StateError(QStringLiteral("Invalid response: the subscription token is not text"));
  co_return QString::fromStdString(data->get<std::string>());
}

QCoro::Task<bool> UserApi::deleteAccount(const QString& password) {
  Json body = Json::object();
  body["password"] = password.toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kDeleteAccountPath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<bool> UserApi::transfer(qint64 cents) {
  Json body = Json::object();
  // The amount is an integer in cents, so 5.00 is sent as 500.
  body["transfer_amount"] = cents;
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kTransferPath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<TotpSetup> UserApi::totpSetup() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kTotpSetupPath), HttpBody{});
  const Json* data = response.body.is_object() ? JsonRead::find(response.body, "data") : nullptr;
  // Only a `data` that is no object fails. An object lacking either text still yields a TotpSetup
  // with that field empty, so the caller has to check both.
  if (!data || !data->is_object()) throw StateError(QStringLiteral("Invalid response: two-factor set-up"));
  co_return TotpSetup{textOf(*data, "secret"), textOf(*data, "otpauth_url")};
}

QCoro::Task<bool> UserApi::totpConfirm(const QString& code) {
  Json body = Json::object();
  body["totp_code"] = code.toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kTotpConfirmPath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<bool> UserApi::totpDisable(std::optional<QString> password, std::optional<QString> code) {
  Json body = Json::object();
  // Empty text counts as not given and is left out. When both are given, both are sent; when
  // neither is, the request still goes out with an empty object.
  if (code && !code->isEmpty()) body["totp_code"] = code->toStdString();
  if (password && !password->isEmpty()) body["password"] = password->toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kTotpDisablePath), std::move(body));
  co_return ApiResponse::dataIsTrue(response.body);
}

QCoro::Task<Json> UserApi::redeemGiftcard(const QString& code) {
  Json body = Json::object();
  body["giftcard"] = code.toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kRedeemGiftcardPath), std::move(body));
  // Returns the whole reply body rather than its `data`, with an empty object in place of a body
  // that is no object.
  co_return response.body.is_object() ? response.body : Json::object();
}

QCoro::Task<void> UserApi::newPeriod() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kNewPeriodPath), HttpBody{});
  // The reply's content is dropped, so a caller learns of a failure only through an exception from
  // the post.
  Q_UNUSED(response);
}

}  // namespace vosk

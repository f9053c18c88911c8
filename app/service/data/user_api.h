#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

class ApiClient;

// What the second-factor set-up hands out: kept in memory only, never logged.
struct TotpSetup {
  QString secret;      // empty when absent
  QString otpauthUrl;  // empty when absent
};

// The account requests: POSTs through the main client. The boolean results are true when the
// reply's `data` is true.
class UserApi {
 public:
  static constexpr const char* kInfoPath = "/api/v1/app/user/info";
  static constexpr const char* kSubscribePath = "/api/v1/app/user/subscribe";
  static constexpr const char* kStatPath = "/api/v1/app/user/stat";
  static constexpr const char* kChangePasswordPath = "/api/v1/app/user/changePassword";
  static constexpr const char* kUpdatePath = "/api/v1/app/user/update";
  static constexpr const char* kResetSubscribeTokenPath = "/api/v1/app/user/resetSubscribeToken";
  static constexpr const char* kDeleteAccountPath = "/api/v1/app/user/deleteAccount";
  static constexpr const char* kTotpSetupPath = "/api/v1/app/user/totp/setup";
  static constexpr const char* kTotpConfirmPath = "/api/v1/app/user/totp/confirm";
  static constexpr const char* kTotpDisablePath = "/api/v1/app/user/totp/disable";
  static constexpr const char* kNewPeriodPath = "/api/v1/app/user/newPeriod";
  static constexpr const char* kTransferPath = "/api/v1/app/user/transfer";
  static constexpr const char* kRedeemGiftcardPath = "/api/v1/app/user/redeemgiftcard";

  explicit UserApi(ApiClient* client) : client_(client) {}

  // The `data` object, or StateError "Invalid response: ...".
  QCoro::Task<Json> info();
  QCoro::Task<Json> subscription();
  // The `data` array; the empty array when `data` is no array or there is no body.
  QCoro::Task<Json> stats();
  // Starts the next quota period early. Done when the service accepts it (whatever `data`
  // says); a refusal arrives as ApiException.
  QCoro::Task<void> newPeriod();

  // Both passwords exactly as typed.
  QCoro::Task<bool> changePassword(const QString& current, const QString& next);
  // Only the given preferences are sent, each 1 (on) or 0 (off).
  QCoro::Task<bool> update(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                           std::optional<int> remindTraffic);
  // The new token; empty when `data` is absent. A `data` that is not text fails the request.
  QCoro::Task<QString> resetSubscribeToken();
  QCoro::Task<bool> deleteAccount(const QString& password);
  // Moves commission into the balance: {"transfer_amount": cents}.
  QCoro::Task<bool> transfer(qint64 cents);
  // {"giftcard": code}; the whole reply object (an empty body reads as {}).
  QCoro::Task<Json> redeemGiftcard(const QString& code);
  // `data` must be an object. The failure never quotes the reply: it may hold the secret.
  QCoro::Task<TotpSetup> totpSetup();
  QCoro::Task<bool> totpConfirm(const QString& code);
  // `totp_code` when a code is given and not empty, then `password` likewise.
  QCoro::Task<bool> totpDisable(std::optional<QString> password, std::optional<QString> code);

 private:
  ApiClient* client_;
};

}  // namespace vosk

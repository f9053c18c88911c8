#pragma once
#include "app/service/models/checkout_result.h"
#include "app/service/models/deposit_tier.h"
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace vosk {

class ApiClient;

// The order requests of the store: creation, preview, payment methods, checkout, status, balance
// payment, cancellation and the top-up tiers. Each sends one POST and reads its reply; request
// failures propagate as the main client raises them.
class OrderApi {
 public:
  static constexpr const char* kDetailPath = "/api/v1/app/order/detail";
  static constexpr const char* kCheckPath = "/api/v1/app/order/check";
  static constexpr const char* kCheckoutPath = "/api/v1/app/order/checkout";
  static constexpr const char* kBalancePayPath = "/api/v1/app/order/balancePay";
  static constexpr const char* kCancelPath = "/api/v1/app/order/cancel";
  static constexpr const char* kPaymentMethodsPath = "/api/v1/app/order/getPaymentMethod";
  static constexpr const char* kPreviewPath = "/api/v1/app/order/preview";
  static constexpr const char* kSavePath = "/api/v1/app/order/save";
  static constexpr const char* kDepositTiersPath = "/api/v1/app/order/depositTiers";

  explicit OrderApi(ApiClient* api);

  // The reply's `data` when it is an object, else the empty object.
  QCoro::Task<Json> detail(QString tradeNo);
  // The reply's `data` as an integer: a number truncated, numeric text parsed, else 0.
  QCoro::Task<qint64> check(QString tradeNo);
  // The reply object itself (the result sits at its top level); empty when there is none.
  QCoro::Task<Json> checkout(QString tradeNo, qint64 method);
  QCoro::Task<Json> balancePay(QString tradeNo);
  // True exactly when the reply's `data` is true.
  QCoro::Task<bool> cancel(QString tradeNo);
  // The reply's `data` list (empty when it is no list); no body without an amount.
  QCoro::Task<Json> paymentMethods(std::optional<qint64> amount);
  // The reply's `data` object (empty when it is none); `coupon_code` only when not empty.
  QCoro::Task<Json> preview(qint64 planId, QString period, std::optional<QString> coupon);
  // The trade number of the new order; `data` that is neither text nor a number fails with
  // StateError "Unexpected order/save response shape".
  QCoro::Task<QString> save(qint64 planId, std::optional<QString> coupon, std::optional<qint64> depositAmount,
                            std::optional<QString> period);
  QCoro::Task<QList<DepositTier>> depositTiers();

  // The trade number in a save reply's `data` (exposed for the reply rules' tests).
  static QString tradeNumberOf(const Json& data);

 private:
  QCoro::Task<Json> post(QString path, std::optional<Json> body);
  QPointer<ApiClient> api_;
};

}  // namespace vosk

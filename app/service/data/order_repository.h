#pragma once
#include "app/service/data/order_api.h"
#include "app/service/models/checkout_result.h"
#include "app/service/models/deposit_tier.h"
#include "app/service/models/list_page.h"
#include "app/service/models/order.h"
#include "app/service/models/order_preview.h"
#include "app/service/models/payment_method.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

namespace vosk {

class ApiClient;

// A balance payment the service did not make: the account's balance now, in cents.
struct BalancePayShortfall {
  qint64 balance = 0;
};

// The user's orders: the pages of the list, one order's record and the requests that create,
// pay, follow and cancel an order. Failures propagate.
class OrderRepository {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/order/fetch";
  // The gateway that this client never offers.
  static constexpr const char* kHiddenGateway = "StripeCredit";

  explicit OrderRepository(ApiClient* api);
  virtual ~OrderRepository() = default;

  virtual QCoro::Task<ListPage<Order>> fetchPage(int page);
  // The newest order when it still waits for payment or provisioning (status 0 or 1).
  virtual QCoro::Task<std::optional<Order>> findPendingOrder();
  virtual QCoro::Task<Json> detail(QString tradeNo);
  virtual QCoro::Task<qint64> check(QString tradeNo);
  virtual QCoro::Task<bool> cancel(QString tradeNo);
  virtual QCoro::Task<CheckoutResult> checkout(QString tradeNo, qint64 method);
  // None when the order was paid (`data` true); a shortfall when `data` is an object. Any other
  // reply is no proof of payment and fails with StateError.
  virtual QCoro::Task<std::optional<BalancePayShortfall>> balancePay(QString tradeNo);
  virtual QCoro::Task<QList<PaymentMethod>> paymentMethods(std::optional<qint64> amount);
  virtual QCoro::Task<OrderPreview> preview(QString period, qint64 planId, std::optional<QString> coupon);
  virtual QCoro::Task<QString> save(qint64 planId, std::optional<QString> coupon, std::optional<QString> period,
                                    std::optional<qint64> depositAmount);
  virtual QCoro::Task<QList<DepositTier>> depositTiers();

  OrderApi& api() { return orderApi_; }

 private:
  QPointer<ApiClient> api_;
  OrderApi orderApi_;
};

}  // namespace vosk

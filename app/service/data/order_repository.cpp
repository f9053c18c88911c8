/*
 * Puts typed results on top of OrderApi: the raw JSON of checkout, balance payment, preview and
 * payment methods is parsed into models here, while detail, check, cancel, save and the tiers pass
 * through unchanged. The order list is the one request posted directly, through PageReader. No
 * reply is kept, so each call makes a new request, and findPendingOrder is itself a fetch of page
 * 1.
 */
#include "app/service/data/order_repository.h"

#include "app/foundation/state_error.h"
#include "app/service/models/json_read.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

OrderRepository::OrderRepository(ApiClient* api) : api_(api), orderApi_(api) {}

QCoro::Task<ListPage<Order>> OrderRepository::fetchPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<Order>::fromBody(body, [](const Json& e) { return Order::fromJson(e); });
}

QCoro::Task<std::optional<Order>> OrderRepository::findPendingOrder() {
  const ListPage<Order> first = co_await fetchPage(1);
  if (first.items.isEmpty()) co_return std::nullopt;
  const Order& newest = first.items.first();
  // Just the first item of page 1 counts, and a status of 0 or 1 makes it pending. With statuses 3
  // and 0 in that order the result is nullopt, although the second order has 0.
  if (newest.status == 0 || newest.status == 1) co_return newest;
  co_return std::nullopt;
}

QCoro::Task<Json> OrderRepository::detail(QString tradeNo) { co_return co_await orderApi_.detail(std::move(tradeNo)); }

QCoro::Task<qint64> OrderRepository::check(QString tradeNo) { co_return co_await orderApi_.check(std::move(tradeNo)); }

QCoro::Task<bool> OrderRepository::cancel(QString tradeNo) { co_return co_await orderApi_.cancel(std::move(tradeNo)); }

QCoro::Task<CheckoutResult> OrderRepository::checkout(QString tradeNo, qint64 method) {
  const Json reply = co_await orderApi_.checkout(std::move(tradeNo), method);
  co_return CheckoutResult::fromJson(reply);
}

QCoro::Task<std::optional<BalancePayShortfall>> OrderRepository::balancePay(QString tradeNo) {
  const Json reply = co_await orderApi_.balancePay(std::move(tradeNo));
  const Json* data = JsonRead::find(reply, "data");
  // A `data` of true gives nullopt, meaning no shortfall, and an object gives the shortfall with
  // its `balance`. False, missing or any other `data` throws, so an unclear reply is not taken for
  // a payment.
  if (data && data->is_boolean() && data->get<bool>()) co_return std::nullopt;
  if (data && data->is_object()) co_return BalancePayShortfall{JsonRead::asInt(*data, "balance")};
  throw StateError(QStringLiteral("Unexpected order/balancePay response shape"));
}

QCoro::Task<QList<PaymentMethod>> OrderRepository::paymentMethods(std::optional<qint64> amount) {
  const Json list = co_await orderApi_.paymentMethods(amount);
  QList<PaymentMethod> methods = ApiResponse::records<PaymentMethod>(list, &PaymentMethod::fromJson);
  // Filtered on the parsed records, so callers do not see the hidden gateway among the methods.
  methods.removeIf([](const PaymentMethod& m) { return m.payment == QLatin1String(kHiddenGateway); });
  co_return methods;
}

QCoro::Task<OrderPreview> OrderRepository::preview(QString period, qint64 planId, std::optional<QString> coupon) {
  const Json data = co_await orderApi_.preview(planId, std::move(period), std::move(coupon));
  co_return OrderPreview::fromJson(data);
}

QCoro::Task<QString> OrderRepository::save(qint64 planId, std::optional<QString> coupon, std::optional<QString> period,
                                           std::optional<qint64> depositAmount) {
  // OrderApi::save takes the amount before the period, the reverse of this method, so the two
  // arguments change places here.
  co_return co_await orderApi_.save(planId, std::move(coupon), depositAmount, std::move(period));
}

QCoro::Task<QList<DepositTier>> OrderRepository::depositTiers() { co_return co_await orderApi_.depositTiers(); }

}  // namespace vosk

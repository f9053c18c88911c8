/*
 * Stands in for the order service: a test fills the reply fields, runs the code under test, and
 * then reads the counters and recorded arguments. Each override first counts its call and records
 * the arguments it keeps, then waits at a gate if it has one, and only then throws the scripted
 * error or returns a copy of the reply. A failed or held request is therefore counted too. Replies
 * are read at the moment of the call, or after the gate, so a test can change them between two
 * requests. Nothing resets itself: a script stays in force and the counters grow until the test
 * changes them.
 */
#pragma once
// An order repository that answers from the test's script and counts what was asked. A reply
// can be held back (gate) to see what happens while a request is on its way.
#include <QMap>
#include <deque>
#include <variant>

#include "app/foundation/async_result.h"
#include "app/service/data/order_repository.h"
#include "app/service/transport/api_exception.h"

namespace vosk::test {

// An ApiException as the main client raises it for a reply with that HTTP status.
inline std::exception_ptr httpFailure(int status = 500) {
  ApiException::Fields f;
  f.message = QStringLiteral("server error");
  f.statusCode = status;
  return std::make_exception_ptr(ApiException(f));
}
// Sets no status code, in contrast to `httpFailure`. The poll treats the two differently: three
// HTTP failures in a row end it, network failures do not.
inline std::exception_ptr networkFailure() { return std::make_exception_ptr(ApiException(QStringLiteral("offline"), true)); }

class FakeOrderRepository : public OrderRepository {
 public:
  // The base class gets no client. The overrides below answer from the fields and do not call into
  // it.
  FakeOrderRepository() : OrderRepository(nullptr) {}

  Json detailReply = Json::object();
  std::exception_ptr detailError;
  QList<PaymentMethod> methodsReply;
  std::exception_ptr methodsError;
  std::deque<std::variant<qint64, std::exception_ptr>> checks;  // the last one stays
  CheckoutResult checkoutReply;
  std::exception_ptr checkoutError;
  // Empty means checkout answers without waiting. Once a gate is assigned, the call is held until
  // the test calls `set()` on it.
  std::optional<AsyncResult<void>> checkoutGate;
  // Holds three answers: an empty optional for a paid order, a filled one for a balance that is
  // too low, and an exception for a failed request. The default is paid.
  std::variant<std::optional<BalancePayShortfall>, std::exception_ptr> balanceReply = std::optional<BalancePayShortfall>();
  bool cancelReply = true;
  // Replies by page number. A page without an entry comes back as an empty list, not as an error.
  QMap<int, std::variant<ListPage<Order>, std::exception_ptr>> pages;
  QMap<int, AsyncResult<void>> pageGates;
  std::optional<Order> pending;
  std::variant<QString, std::exception_ptr> saveReply = QString("T-NEW-1");
  std::variant<OrderPreview, std::exception_ptr> previewReply = OrderPreview{};

  // Reading a name that was not called gives 0, because the map's `[]` inserts a zero. Tests can
  // therefore compare with 0 without checking for the key.
  QMap<QString, int> calls;
  QList<std::optional<qint64>> methodAmounts;
  QList<qint64> checkoutMethods;
  // The arguments of one `save` call, kept as optionals so that a test can tell an argument left
  // out from an empty one.
  struct SaveCall {
    qint64 planId;
    std::optional<QString> coupon, period;
    std::optional<qint64> deposit;
  };
  QList<SaveCall> saves;
  QList<std::optional<QString>> previewCoupons;

  QCoro::Task<ListPage<Order>> fetchPage(int page) override {
    ++calls["fetchPage"];
    // `contains` comes first because `[]` alone would create a gate for the page and then wait at
    // it. The reply is looked up after the wait, so a change made in the meantime counts.
    if (pageGates.contains(page)) co_await pageGates[page];
    const auto reply = pages.value(page, ListPage<Order>{});
    if (std::holds_alternative<std::exception_ptr>(reply)) std::rethrow_exception(std::get<std::exception_ptr>(reply));
    co_return std::get<ListPage<Order>>(reply);
  }
  QCoro::Task<std::optional<Order>> findPendingOrder() override {
    ++calls["findPendingOrder"];
    // QCoro moves from a non-const lvalue that is co_returned: hand over copies.
    std::optional<Order> copy = pending;
    co_return copy;
  }
  QCoro::Task<Json> detail(QString) override {
    ++calls["detail"];
    // The throw happens inside the coroutine, so the caller meets it when it awaits the task, as
    // with a real failed request.
    if (detailError) std::rethrow_exception(detailError);
    Json copy = detailReply;
    co_return copy;
  }
  QCoro::Task<qint64> check(QString) override {
    ++calls["check"];
    // Without a script the order simply stays at status 0.
    if (checks.empty()) co_return 0;
    const auto next = checks.front();
    // The front is removed only while another answer follows. A script of 0 and 2 thus gives 0, 2,
    // 2, 2, and a single failure repeats for as long as the poll runs.
    if (checks.size() > 1) checks.pop_front();
    if (std::holds_alternative<std::exception_ptr>(next)) std::rethrow_exception(std::get<std::exception_ptr>(next));
    co_return std::get<qint64>(next);
  }
  QCoro::Task<bool> cancel(QString) override {
    ++calls["cancel"];
    co_return cancelReply;
  }
  QCoro::Task<CheckoutResult> checkout(QString, qint64 method) override {
    ++calls["checkout"];
    // Recorded before the gate and the error, so a test sees the method of a payment that is still
    // held or that fails.
    checkoutMethods << method;
    if (checkoutGate) co_await *checkoutGate;
    if (checkoutError) std::rethrow_exception(checkoutError);
    CheckoutResult copy = checkoutReply;
    co_return copy;
  }
  QCoro::Task<std::optional<BalancePayShortfall>> balancePay(QString) override {
    ++calls["balancePay"];
    if (std::holds_alternative<std::exception_ptr>(balanceReply)) std::rethrow_exception(std::get<std::exception_ptr>(balanceReply));
    std::optional<BalancePayShortfall> copy = std::get<std::optional<BalancePayShortfall>>(balanceReply);
    co_return copy;
  }
  QCoro::Task<QList<PaymentMethod>> paymentMethods(std::optional<qint64> amount) override {
    ++calls["paymentMethods"];
    methodAmounts << amount;
    if (methodsError) std::rethrow_exception(methodsError);
    QList<PaymentMethod> copy = methodsReply;
    co_return copy;
  }
  QCoro::Task<OrderPreview> preview(QString, qint64, std::optional<QString> coupon) override {
    ++calls["preview"];
    previewCoupons << coupon;
    if (std::holds_alternative<std::exception_ptr>(previewReply)) std::rethrow_exception(std::get<std::exception_ptr>(previewReply));
    OrderPreview copy = std::get<OrderPreview>(previewReply);
    co_return copy;
  }
  QCoro::Task<QString> save(qint64 planId, std::optional<QString> coupon, std::optional<QString> period,
                            std::optional<qint64> deposit) override {
    ++calls["save"];
    saves << SaveCall{planId, coupon, period, deposit};
    if (std::holds_alternative<std::exception_ptr>(saveReply)) std::rethrow_exception(std::get<std::exception_ptr>(saveReply));
    QString copy = std::get<QString>(saveReply);
    co_return copy;
  }
};

// Builds the record through `fromJson`, so tests get the same reading of the fields as a real
// reply. `more` adds further fields, but id, name and client_cache are written last and win over
// it.
inline PaymentMethod paymentMethod(qint64 id, bool clientCache = false, Json more = Json::object()) {
  more["id"] = id;
  more["name"] = "Method " + std::to_string(id);
  more["client_cache"] = clientCache;
  return PaymentMethod::fromJson(more);
}

// `type` is the service's number and not the enum, so tests can also pass numbers and data that
// the parser has to turn down.
inline CheckoutResult checkoutResult(int type, Json data) {
  return CheckoutResult::fromJson(Json{{"type", type}, {"data", std::move(data)}});
}

}  // namespace vosk::test

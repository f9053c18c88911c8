#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/foundation/clock.h"
#include "app/service/models/checkout_result.h"
#include "app/service/models/payment_method.h"
#include "app/service/transport/json_text.h"

namespace vosk {

class LocalStorage;
class OrderRepository;
class SessionController;
class StorePurchases;
class UserService;

// One order's checkout: the order as the service returns it, the payment methods for its
// amount, the user's choice, the order's status (polled every 2 s while it can still change)
// and the payments already started per method, kept in memory and, for the methods that allow
// it, in the local store ("order_checkout_cache") so that reopening the order reuses them. The
// poll ends for good on a final status, after three failures in a row that carry an HTTP status,
// or once the signed-in account changed.
class CheckoutController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString tradeNo READ tradeNo CONSTANT)
  Q_PROPERTY(QVariantMap order READ orderMap NOTIFY orderChanged)
  Q_PROPERTY(bool hasOrder READ hasOrder NOTIFY orderChanged)
  Q_PROPERTY(int status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool paying READ paying NOTIFY payingChanged)
  Q_PROPERTY(bool hasCachedResult READ hasCachedResult NOTIFY hasCachedResultChanged)
  Q_PROPERTY(qint64 balance READ balance NOTIFY balanceChanged)
  Q_PROPERTY(QVariantList methods READ methodRows NOTIFY methodsChanged)
  Q_PROPERTY(qint64 selectedMethodId READ selectedMethodIdOrNone NOTIFY methodsChanged)
  Q_PROPERTY(bool isFree READ isFree NOTIFY orderChanged)
  Q_PROPERTY(bool totalValid READ totalValid NOTIFY orderChanged)
  Q_PROPERTY(qint64 total READ totalOrZero NOTIFY orderChanged)
  Q_PROPERTY(qint64 payAmount READ payAmount NOTIFY methodsChanged)
  Q_PROPERTY(int orderType READ orderType NOTIFY orderChanged)

 public:
  static constexpr const char* kCacheKey = "order_checkout_cache";
  static constexpr qint64 kPollMs = 2'000;
  static constexpr int kMaxHttpFailures = 3;

  struct Dependencies {
    OrderRepository* repository = nullptr;
    LocalStorage* storage = nullptr;
    QString tradeNo;
    SessionController* session = nullptr;  // none: the account is never seen to change
    UserService* users = nullptr;          // none: the balance stays 0
    // The purchase channel and the store purchases; by default the app's rule and the
    // registered store purchases (none in this build, whose channel is always direct).
    std::function<bool()> storeChannel;
    StorePurchases* store = nullptr;
  };

  explicit CheckoutController(Dependencies deps, QObject* parent = nullptr);
  ~CheckoutController() override;

  // The container's init step: the account's identity, the stored payments, the store's
  // purchase events in the store channel, then the load (not awaited).
  void start();
  // The close step: the poll timer and the store's purchase events go; the stored cache stays.
  void close();

  // The store channel pays from the balance and tops it up with the store's products.
  bool storeChannel() const { return storeChannel_ && storeChannel_(); }
  StorePurchases* store() const;

  QString tradeNo() const { return tradeNo_; }
  const std::optional<Json>& order() const { return order_; }
  QVariantMap orderMap() const;
  bool hasOrder() const { return order_ && order_->is_object() && !order_->empty(); }
  int status() const { return int(status_); }
  bool loading() const { return loading_; }
  bool paying() const { return paying_; }
  bool hasCachedResult() const { return hasCachedResult_; }
  qint64 balance() const { return balance_; }
  const QList<PaymentMethod>& methods() const { return methods_; }
  QVariantList methodRows() const;
  std::optional<qint64> selectedMethodId() const { return selected_; }
  qint64 selectedMethodIdOrNone() const { return selected_.value_or(-1); }
  bool stopped() const { return stopped_; }
  bool pollArmed() const { return pollTimer_.active(); }
  int pollFailures() const { return pollFailures_; }
  // The payments kept for this order, by method, in the order they were stored.
  const std::vector<std::pair<qint64, CheckoutResult>>& results() const { return results_; }

  // The order's `total_amount` when it is a number or numeric text; none otherwise.
  std::optional<qint64> total() const;
  qint64 totalOrZero() const { return total().value_or(0); }
  // A total that can be paid: present and not negative. Without one the page shows an error
  // instead of offering a payment.
  bool totalValid() const;
  // Only an explicit 0 makes an order free: a missing amount is not a free order.
  bool isFree() const;
  // The total plus the selected method's fee (the total alone when free or none is selected).
  qint64 payAmount() const;
  int orderType() const;
  static qint64 statusOf(const Json& order);
  bool methodCachesClient(qint64 methodId) const;
  bool accountChanged() const;

  Q_INVOKABLE void selectMethod(qint64 methodId);
  void startPolling();
  void stopPolling();
  void markCanceled();
  void clearCheckoutCache();
  void restoreCache();
  void persistCache();
  void syncBalance();

  // The network steps. None of them throws; failures show the error toast.
  QCoro::Task<void> loadOrder();
  QCoro::Task<void> poll();
  QCoro::Task<void> refreshDetail();
  QCoro::Task<void> refreshUser();
  // The payment with the selected method (method 0 for a free order): a stored payment comes
  // back without a request. None while a payment runs, without a method, or on failure.
  QCoro::Task<std::optional<CheckoutResult>> checkout();
  // Pays from the balance (the store channel's way); true when the order was paid.
  QCoro::Task<bool> balancePay();

 signals:
  void orderChanged();
  void statusChanged();
  void loadingChanged();
  void payingChanged();
  void hasCachedResultChanged();
  void balanceChanged();
  void methodsChanged();

 private:
  void setOrder(Json order);
  void setStatus(qint64 status);
  void setLoading(bool value);
  void setPaying(bool value);
  void setHasCachedResult(bool value);
  void setBalance(qint64 value);
  const CheckoutResult* resultFor(qint64 methodId) const;
  void storeResult(qint64 methodId, CheckoutResult result);
  void armPoll();
  void watchStorePurchases();

  OrderRepository* repository_;
  LocalStorage* storage_;
  QString tradeNo_;
  QPointer<SessionController> session_;
  QPointer<UserService> users_;
  bool sessionAtStart_ = false;
  std::function<bool()> storeChannel_;
  QPointer<StorePurchases> store_;
  QMetaObject::Connection storeEvents_;
  std::optional<QString> identity_;

  std::optional<Json> order_;
  QList<PaymentMethod> methods_;
  std::optional<qint64> selected_;
  bool loading_ = false;
  bool paying_ = false;
  std::vector<std::pair<qint64, CheckoutResult>> results_;
  bool hasCachedResult_ = false;
  qint64 status_ = 0;
  qint64 balance_ = 0;
  TimerHandle pollTimer_;
  bool stopped_ = false;
  int pollFailures_ = 0;
  // Every load of the order's record takes a number; a reply older than the newest is dropped.
  quint64 detailGeneration_ = 0;
};

}  // namespace vosk

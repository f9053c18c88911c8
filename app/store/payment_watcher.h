#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/foundation/clock.h"
#include "app/foundation/session_ports.h"
#include "app/store/purchase_success_dialog.h"

namespace vosk {

class OrderRepository;

// Follows a paid order, app-wide, until the service completes it; then marks it in the orders
// list, refreshes the balance (a top-up) or the home data (a plan), and shows the success
// dialog, whose go-home button leads back to the shell. Checks once a second for the first
// three minutes, then every ten seconds, and gives up after thirty minutes (logged); a new watch
// starts afresh. A watch ends at sign-out and when the signed-in account changes, and a result
// of an older watch or account never reaches the newer one.
class PaymentWatcher : public QObject, public AccountResetAt<AccountResetSlot::paymentWatcher> {
  Q_OBJECT
 public:
  static constexpr qint64 kCheckMs = 1'000;
  static constexpr qint64 kFastPhaseMs = 3 * 60 * 1'000;
  static constexpr qint64 kSlowCheckMs = 10'000;
  static constexpr qint64 kGiveUpMs = 30 * 60 * 1'000;
  static constexpr qint64 kDepositType = 9;

  struct Hooks {
    // The loaded orders list's copy of the order.
    std::function<void(const QString& tradeNo, qint64 status, std::optional<qint64> paidAt)> markStatus;
    std::function<QCoro::Task<void>()> refreshUser;
    std::function<QCoro::Task<void>()> refreshAfterPurchase;
    std::function<void(int tab)> changeTab;
    std::function<void()> backToShell;
    std::function<QCoro::Task<bool>(PurchaseSuccessDialog::Content)> showSuccess;
    std::function<void(bool topUp)> notifyIfBackground;
    // The signed-in account's authorization value; none when signed out.
    std::function<std::optional<QString>()> account;
  };

  explicit PaymentWatcher(OrderRepository* repository, Hooks hooks, QObject* parent = nullptr);
  ~PaymentWatcher() override;
  // The application's services: the orders list controller, user service, home and tab
  // controllers, server list and session (each looked up when used).
  static Hooks registryHooks();

  void watch(qint64 status, qint64 orderType, const QString& tradeNo);
  // Sign-out: the watch ends and nothing of it is shown any more.
  void resetForLogout() override;
  void close();

  std::optional<QString> tradeNo() const { return tradeNo_; }
  bool finished() const { return finished_; }
  quint64 sequence() const { return sequence_; }
  bool checkArmed() const { return timer_.active(); }

  QCoro::Task<void> check(quint64 sequence);
  QCoro::Task<void> onSuccess(QString tradeNo, qint64 orderType, quint64 sequence);

 signals:
  // A watch ended without a completion (the order was canceled or dissolved, the account
  // changed, or the watch gave up).
  void watchEnded();

 private:
  void scheduleCheck();
  void end(const QString& why);
  bool accountChanged() const;

  OrderRepository* repository_;
  Hooks hooks_;
  TimerHandle timer_;
  std::optional<QString> tradeNo_;
  qint64 orderType_ = 0;
  bool finished_ = false;
  quint64 sequence_ = 0;
  qint64 startedMono_ = 0;
  std::optional<QString> account_;
};

}  // namespace vosk

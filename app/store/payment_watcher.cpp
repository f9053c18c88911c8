/*
 * Polls an order's status with a timer that each inconclusive check arms again, and runs the
 * success steps once status 3 arrives. watch() starts a run and gives it a new sequence_ number; a
 * check carries the number it was armed with and stops when that is stale. finished_ stops the
 * polling, while tradeNo_ is kept through the success dialog. Other services are reached through
 * the hooks, and an empty hook skips its step.
 */
#include "app/store/payment_watcher.h"

#include <QPointer>

#include "app/foundation/app_lifecycle.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_notifier.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/store/order_list_controller.h"
#include "app/store/store_feedback.h"

namespace vosk {

PaymentWatcher::PaymentWatcher(OrderRepository* repository, Hooks hooks, QObject* parent)
    : QObject(parent), repository_(repository), hooks_(std::move(hooks)) {}

PaymentWatcher::~PaymentWatcher() { close(); }

void PaymentWatcher::close() { timer_.cancel(); }

PaymentWatcher::Hooks PaymentWatcher::registryHooks() {
  Hooks h;
  h.markStatus = [](const QString& tradeNo, qint64 status, std::optional<qint64> paidAt) {
    if (auto* list = ServiceRegistry::instance().find<OrderListController>()) list->markStatus(tradeNo, status, paidAt);
  };
  h.refreshUser = []() -> QCoro::Task<void> {
    if (auto* users = ServiceRegistry::instance().find<UserService>()) co_await users->refreshInfo();
  };
  h.refreshAfterPurchase = []() -> QCoro::Task<void> {
    auto& registry = ServiceRegistry::instance();
    // The nodes of a new plan may take a moment to appear: the nodes screen treats the next
    // minutes as activation time.
    if (auto* servers = registry.find<ServerListController>()) servers->setActivatedAt(Clock::instance().nowMs());
    if (auto* home = registry.find<HomeController>()) {
      home->resetRefreshTimes();
      co_await home->refreshAll();
    }
  };
  h.changeTab = [](int tab) {
    if (auto* tabs = ServiceRegistry::instance().find<ShellTabController>()) tabs->changeTab(tab);
  };
  h.backToShell = [] {
    UiHost& host = UiHost::instance();
    // At most 32 routes are popped, so a stack that never reaches the shell cannot keep this loop
    // running. An empty route ends it too.
    for (int guard = 0; guard < 32 && !host.currentRoute().isEmpty() && host.currentRoute() != QLatin1String("/shell"); ++guard)
      host.pop();
  };
  h.showSuccess = [](PurchaseSuccessDialog::Content content) { return PurchaseSuccessDialog::show(std::move(content)); };
  h.notifyIfBackground = [](bool topUp) {
    auto& registry = ServiceRegistry::instance();
    auto* notifier = registry.find<LocalNotifier>();
    auto* lifecycle = registry.find<AppLifecycle>();
    if (!notifier || !lifecycle) return;
    // Inactive counts as foreground here, so no notification is shown in that state.
    if (lifecycle->state() == AppLifecycleState::resumed || lifecycle->state() == AppLifecycleState::inactive) return;
    const QString title = StoreFeedback::text(topUp ? "notify.order.topup.title" : "notify.order.paid.title");
    const QString body = StoreFeedback::text(topUp ? "notify.order.topup.body" : "notify.order.paid.body");
    detachTask(notifier->show(title, body), QStringLiteral("payment notification"));
  };
  h.account = []() -> std::optional<QString> {
    auto* session = ServiceRegistry::instance().find<SessionController>();
    // Signed out and no session controller give the same empty value, which differs from any
    // account remembered by watch().
    if (!session || !session->loggedIn()) return std::nullopt;
    return session->authData();
  };
  return h;
}

bool PaymentWatcher::accountChanged() const {
  // Without an account hook the account counts as unchanged. Otherwise the optionals are compared
  // whole, so a sign-out after a signed-in start is a change too.
  if (!hooks_.account) return false;
  return hooks_.account() != account_;
}

void PaymentWatcher::watch(qint64 status, qint64 orderType, const QString& tradeNo) {
  timer_.cancel();
  // Cancelling the timer stops a check that has not started; the new number stops one that is
  // already waiting for the repository's answer.
  ++sequence_;
  tradeNo_ = tradeNo;
  orderType_ = orderType;
  finished_ = false;
  // Monotonic time keeps the polling phases and the give-up limit independent of changes to the
  // wall clock.
  startedMono_ = Clock::instance().monotonicMs();
  account_ = hooks_.account ? hooks_.account() : std::nullopt;
  // An order that is already complete goes straight to the success steps, and no check is armed.
  if (status == 3) {
    finished_ = true;
    detachTask(onSuccess(tradeNo, orderType, sequence_), QStringLiteral("purchase success"));
    return;
  }
  scheduleCheck();
}

void PaymentWatcher::scheduleCheck() {
  const qint64 elapsed = Clock::instance().monotonicMs() - startedMono_;
  // At 179,999 ms the next check is still 1 second away; from 180,000 ms it is 10 seconds away.
  const qint64 delay = elapsed < kFastPhaseMs ? kCheckMs : kSlowCheckMs;
  const quint64 sequence = sequence_;
  timer_ = Clock::instance().schedule(delay, this, [this, sequence] { detachTask(check(sequence), QStringLiteral("payment check")); });
}

void PaymentWatcher::end(const QString& why) {
  AppLogger::info(QStringLiteral("[store] payment watch ended: ") + why);
  // The state is settled before the signal goes out, so a slot sees finished() true and no trade
  // number.
  finished_ = true;
  timer_.cancel();
  tradeNo_.reset();
  emit watchEnded();
}

void PaymentWatcher::resetForLogout() {
  ++sequence_;  // drops every check and success still on its way
  // A watch that has already succeeded is cleared without watchEnded, since that signal means
  // there was no completion.
  if (tradeNo_ && !finished_) end(QStringLiteral("signed out"));
  timer_.cancel();
  tradeNo_.reset();
}

QCoro::Task<void> PaymentWatcher::check(quint64 sequence) {
  QPointer<PaymentWatcher> self(this);
  if (sequence != sequence_ || finished_ || !tradeNo_) co_return;
  if (accountChanged()) {
    end(QStringLiteral("the account changed"));
    co_return;
  }
  // The limit is tested before the request, so a check that falls at 1,800,000 ms or later ends
  // the watch without asking the repository.
  if (Clock::instance().monotonicMs() - startedMono_ >= kGiveUpMs) {
    end(QStringLiteral("no completion after 30 minutes, giving up"));
    co_return;
  }
  // Copied because the member may be reset or replaced while the request is waiting.
  const QString tradeNo = *tradeNo_;
  try {
    // The throw lands in the catch below, so a missing repository is treated like a failed request
    // and tried again until the watch gives up.
    if (!repository_) throw std::runtime_error("no order repository");
    const qint64 status = co_await repository_->check(tradeNo);
    // The watcher may be destroyed during the await, so self must be tested before any member is
    // read.
    if (!self || sequence != sequence_) co_return;
    if (!finished_ && status == 3) {
      // Set before the success steps are awaited, so that another check of the same watch returns
      // early instead of reporting the success twice.
      finished_ = true;
      timer_.cancel();
      co_await onSuccess(tradeNo, orderType_, sequence);
      co_return;
    }
    if (!finished_ && (status == 2 || status == 4)) {
      end(QStringLiteral("the order was closed"));
      co_return;
    }
  } catch (...) {
    // A failed check is retried; it is not the user's to see.
    if (!self) co_return;
  }
  // Reached after an inconclusive status or a failed request. The number is compared again because
  // a failure skips the test after the await, and a newer watch has its own timer.
  if (sequence == sequence_ && !finished_) scheduleCheck();
}

QCoro::Task<void> PaymentWatcher::onSuccess(QString tradeNo, qint64 orderType, quint64 sequence) {
  QPointer<PaymentWatcher> self(this);
  const bool topUp = orderType == kDepositType;
  if (hooks_.notifyIfBackground) hooks_.notifyIfBackground(topUp);
  // Marking happens before the first await, so the orders list does not wait for the refresh, and
  // the member hooks are used while the watcher surely exists.
  if (hooks_.markStatus) hooks_.markStatus(tradeNo, 3, Clock::instance().nowMs() / 1000);
  const Hooks hooks = hooks_;  // the watcher may go while the refresh runs
  const std::optional<QString> account = account_;
  try {
    if (topUp) {
      if (hooks.refreshUser) co_await hooks.refreshUser();
    } else if (hooks.refreshAfterPurchase) {
      co_await hooks.refreshAfterPurchase();
    }
  } catch (...) {
    // A failed refresh is logged and the success dialog still follows, because the payment itself
    // is complete.
    AppLogger::warn(QStringLiteral("[store] refresh after the purchase failed"), std::current_exception());
  }
  // After a sign-out (or with another account signed in) this success is no longer theirs.
  if (!self || (hooks.account && hooks.account() != account)) co_return;
  PurchaseSuccessDialog::Content content;
  content.title = StoreFeedback::text(topUp ? "purchase.success.topup.title" : "purchase.success.title");
  content.body = StoreFeedback::text(topUp ? "purchase.success.topup.body" : "purchase.success.body");
  content.okLabel = StoreFeedback::text("common.ok");
  if (topUp) content.goHomeLabel = StoreFeedback::text("purchase.success.topup.goHome");
  content.showGoHome = true;
  const bool goHome = hooks.showSuccess ? co_await hooks.showSuccess(std::move(content)) : false;
  if (goHome) {
    // A plan purchase selects tab 0 before returning to the shell; a top-up leaves the selected
    // tab as it is.
    if (!topUp && hooks.changeTab) hooks.changeTab(0);
    if (hooks.backToShell) hooks.backToShell();
  }
  // A watch started while the dialog was open has a higher number, and its trade number must not
  // be cleared here.
  if (self && self->sequence_ == sequence) self->tradeNo_.reset();
}

}  // namespace vosk

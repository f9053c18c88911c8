/*
 * Turns the checkout controller's state into what the page shows and carries out the user's
 * actions. Its getters compute their values from the controller on every read, and the constructor
 * maps the controller's signals to the groups of values they affect. Paying takes one of two ways,
 * from the balance in the store channel or with the selected method elsewhere. When the status
 * becomes 1 or 3 the screen stops the controller's poll and passes the order to the payment
 * watcher, once only. User actions start detached tasks that check whether the screen still exists
 * before touching it.
 */
#include "app/store/checkout_screen.h"

#include <QMetaObject>
#include <algorithm>

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/order_repository.h"
#include "app/service/transport/api_exception.h"
#include "app/store/checkout_controller.h"
#include "app/store/order_breakdown.h"
#include "app/store/order_display.h"
#include "app/store/order_list_controller.h"
#include "app/store/order_routes.h"
#include "app/store/payment_watcher.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"
#include "app/store/store_purchases.h"
#include "app/store/store_top_up_sheet.h"

namespace vosk {

CheckoutScreen::CheckoutScreen(CheckoutController* controller, OrderRepository* repository, Hooks hooks, QObject* parent)
    : QObject(parent), controller_(controller), repository_(repository), hooks_(std::move(hooks)) {
  // Both default hooks look up their target when called, not here, so a watcher or order list
  // registered later is still found.
  if (!hooks_.watcher) hooks_.watcher = [] { return ServiceRegistry::instance().find<PaymentWatcher>(); };
  if (!hooks_.markStatus)
    hooks_.markStatus = [](const QString& tradeNo, qint64 status, std::optional<qint64> paidAt) {
      if (auto* list = ServiceRegistry::instance().find<OrderListController>()) list->markStatus(tradeNo, status, paidAt);
    };
  // Without a controller nothing is connected, and the getters below answer with empty or disabled
  // values.
  if (!controller_) return;
  // Qt calls slots in the order they were connected, so onStatus has done its work before
  // bodyChanged makes the page read its state again.
  connect(controller_, &CheckoutController::statusChanged, this, &CheckoutScreen::onStatus);
  connect(controller_, &CheckoutController::orderChanged, this, &CheckoutScreen::orderViewChanged);
  for (auto signal : {&CheckoutController::orderChanged, &CheckoutController::statusChanged, &CheckoutController::loadingChanged})
    connect(controller_, signal, this, &CheckoutScreen::bodyChanged);
  for (auto signal : {&CheckoutController::orderChanged, &CheckoutController::methodsChanged, &CheckoutController::payingChanged,
                      &CheckoutController::hasCachedResultChanged, &CheckoutController::balanceChanged})
    connect(controller_, signal, this, &CheckoutScreen::payChanged);
}

QObject* CheckoutScreen::controllerObject() const { return controller_.data(); }

QVariantMap CheckoutScreen::header() const {
  if (!controller_ || !controller_->order()) return {};
  return OrderBreakdown::header(*controller_->order());
}

QVariantMap CheckoutScreen::breakdown() const {
  if (!controller_ || !controller_->order()) return {};
  return OrderBreakdown::checkout(*controller_->order());
}

// The order of the tests matters. Loading counts only while there is no order, so a reload keeps
// the page in place, and a status other than 0 is shown as final before the total is judged, since
// an order no longer payable needs no valid total.
QString CheckoutScreen::body() const {
  if (!controller_) return QStringLiteral("empty");
  if (controller_->loading() && !controller_->order()) return QStringLiteral("loading");
  if (!controller_->hasOrder()) return QStringLiteral("empty");
  if (controller_->status() != 0) return QStringLiteral("final");
  return controller_->totalValid() ? QStringLiteral("pending") : QStringLiteral("invalid");
}

// Status 1 and 3 share the paid picture, with other texts for a top-up. Only the canceled and
// remaining states offer the order's detail.
QVariantMap CheckoutScreen::terminal() const {
  const int status = controller_ ? controller_->status() : 0;
  const bool topUp = controller_ && controller_->orderType() == PaymentWatcher::kDepositType;
  const auto view = [](const char* picture, const QString& title, const char* bodyKey, bool detail) {
    return QVariantMap{{QStringLiteral("picture"), QString::fromLatin1(picture)},
                       {QStringLiteral("titleKey"), title},
                       {QStringLiteral("bodyKey"), QString::fromLatin1(bodyKey)},
                       {QStringLiteral("viewDetail"), detail}};
  };
  if (status == 1 || status == 3)
    return topUp ? view("paid", QStringLiteral("orderCheckout.terminal.topup.title"), "orderCheckout.terminal.topup.body", false)
                 : view("paid", QStringLiteral("orderCheckout.terminal.paid.title"), "orderCheckout.terminal.provisioning.body", false);
  if (status == 2)
    return view("canceled", QStringLiteral("orderCheckout.terminal.canceled.title"), "orderCheckout.terminal.canceled.body", true);
  // A status without a view of its own, such as 4, takes its title from the general status labels.
  return view("other", OrderDisplay::statusLabel(status).key, "orderCheckout.terminal.other.body", true);
}

bool CheckoutScreen::storeChannel() const { return controller_ && controller_->storeChannel(); }

// The shortfall stays between 0 and the total. For a total of 1000, a balance of 300 gives 700, a
// balance of 1500 gives 0 and a balance of -200 gives 1000 rather than 1200. The inner max keeps
// the upper bound from falling below 0, which std::clamp does not allow.
CheckoutScreen::BalanceView CheckoutScreen::balanceView(qint64 total, qint64 balance) {
  BalanceView view{total, balance, balance >= total, 0};
  view.shortfall = std::clamp(total - balance, qint64(0), std::max(total, qint64(0)));
  return view;
}

QVariantMap CheckoutScreen::balanceView() const {
  if (!controller_) return {};
  const BalanceView view = balanceView(controller_->totalOrZero(), controller_->balance());
  return {{QStringLiteral("total"), view.total},
          {QStringLiteral("balance"), view.balance},
          {QStringLiteral("sufficient"), view.sufficient},
          {QStringLiteral("shortfall"), view.shortfall}};
}

void CheckoutScreen::openTopUp() { detachTask(openTopUpTask(), QStringLiteral("checkout top-up")); }

QCoro::Task<void> CheckoutScreen::openTopUpTask() {
  // Without store purchases there are no products to top up with, so no sheet opens.
  if (!controller_ || !controller_->store()) co_return;
  co_await StoreTopUpSheet::openForCheckout(controller_->store(), controller_, controller_->totalOrZero());
}

// A free order comes first, since it has no amount to name. Reopening applies only outside the
// store channel, because paying from the balance never uses a kept payment. The store's amount is
// the bare total, as no method fee is added there.
QString CheckoutScreen::payLabel() const {
  if (!controller_) return {};
  const bool store = storeChannel();
  if (controller_->isFree()) return StoreFeedback::text("orderCheckout.confirm");
  if (!store && controller_->hasCachedResult()) return StoreFeedback::text("orderCheckout.reopen");
  const qint64 amount = store ? controller_->totalOrZero() : controller_->payAmount();
  return StoreFeedback::text("orderCheckout.pay", {{QStringLiteral("amount"), Format::money(amount)}});
}

// Follows the same sequence of tests as payLabel(); change both together or the icon and text will
// disagree.
QString CheckoutScreen::payIcon() const {
  if (!controller_) return {};
  if (controller_->isFree()) return QString(QChar(0xe5ca));                                              // check
  if (!storeChannel() && controller_->hasCachedResult()) return QString(QChar(0xe89e));  // open in new
  return QString(QChar(0xe897));                                                                            // lock
}

// A free order needs neither balance nor method, because checkout() confirms it with method 0.
// Otherwise the store channel needs a balance covering the total; equal is enough.
bool CheckoutScreen::payEnabled() const {
  if (!controller_ || controller_->paying() || !controller_->totalValid()) return false;
  if (storeChannel() && !controller_->isFree()) return controller_->balance() >= controller_->totalOrZero();
  return controller_->isFree() || controller_->selectedMethodId().has_value();
}

void CheckoutScreen::pay() { detachTask(payTask(), QStringLiteral("checkout payment")); }

QCoro::Task<void> CheckoutScreen::payTask() {
  QPointer<CheckoutScreen> self(this);
  QPointer<CheckoutController> controller = controller_;
  if (!controller) co_return;
  if (storeChannel()) {
    // A false result needs no message here: the controller has shown the error, or has updated the
    // balance so that the page shows the shortfall.
    const bool paid = co_await controller->balancePay();
    if (paid && self) StoreFeedback::success("orderCheckout.balancePaid");
    co_return;
  }
  const std::optional<CheckoutResult> result = co_await controller->checkout();
  // No result means that nothing was started or that the controller has already reported why.
  if (!result || !self) co_return;
  const QString payload = result->payload().value_or(QString());
  switch (result->kind) {
    case CheckoutKind::balancePaid:
      StoreFeedback::success("orderCheckout.balancePaid");
      break;
    case CheckoutKind::qrImage:
      if (payload.isEmpty()) {
        StoreFeedback::error("orderCheckout.qr.missing");
        break;
      }
      // The flag spans exactly the time the sheet is open, so onStatus knows whether there is one
      // to dismiss when the payment arrives. The wait ends when the sheet closes, and the screen
      // may be gone by then.
      qrOpen_ = true;
      co_await showQr(payload);
      if (self) qrOpen_ = false;
      break;
    case CheckoutKind::redirectUrl:
    case CheckoutKind::externalRedirect:
      if (payload.isEmpty())
        StoreFeedback::error("orderCheckout.qr.missing");
      else
        launchExternal(payload, result->kind);
      break;
    case CheckoutKind::unknown:
      StoreFeedback::error("error.generic");
      break;
  }
}

// The payload is taken by value because a coroutine keeps its parameters across the wait, while a
// reference could outlive its text. The sheet also receives this screen as a property.
QCoro::Task<void> CheckoutScreen::showQr(QString payload) {
  QVariantMap properties{{QStringLiteral("payload"), payload},
                         {QStringLiteral("screen"), QVariant::fromValue<QObject*>(this)}};
  const SheetOptions options{StoreFeedback::text("orderCheckout.qr.title"), true};
  co_await UiHost::instance().sheet(QString::fromLatin1(kQrSheetUrl), properties, options);
}

// Remembers the object on which onStatus calls "dismiss"; with null, no sheet is dismissed.
void CheckoutScreen::setQrSheet(QObject* sheet) { qrSheet_ = sheet; }

bool CheckoutScreen::launchExternal(const QString& url, CheckoutKind kind) {
  if (PaymentLink::open(url, kind)) return true;
  StoreFeedback::error("orderCheckout.launch.failed");
  return false;
}

void CheckoutScreen::confirmCancel() { detachTask(confirmCancelTask(), QStringLiteral("order cancellation")); }

// The trade number and repository are copied out first, so the dialog's action does not depend on
// this screen while its request runs.
QCoro::Task<void> CheckoutScreen::confirmCancelTask() {
  QPointer<CheckoutScreen> self(this);
  QPointer<CheckoutController> controller = controller_;
  if (!controller) co_return;
  const QString tradeNo = controller->tradeNo();
  OrderRepository* repository = repository_;
  ConfirmOptions options;
  options.title = StoreFeedback::text("orderCheckout.cancelConfirm.title");
  options.body = StoreFeedback::text("orderCheckout.cancelConfirm.body");
  options.confirmLabel = StoreFeedback::text("orderCheckout.cancelConfirm.ok");
  options.cancelLabel = StoreFeedback::text("orderCheckout.cancelConfirm.keep");
  options.destructive = true;
  options.action = [repository, tradeNo, controller]() -> QCoro::Task<void> {
    if (!repository) throw std::runtime_error("no order repository");
    const bool canceled = co_await repository->cancel(tradeNo);
    // The service answering false canceled nothing: the dialog stays open with the error.
    if (!canceled) throw ApiException(StoreFeedback::text("error.generic"));
    // Runs before the dialog closes and only if the controller still exists. onStatus does nothing
    // for status 2, so the order list is told separately below.
    if (controller) controller->markCanceled();
  };
  const bool done = co_await UiHost::instance().confirm(std::move(options));
  // False when the user kept the order; then nothing is marked and the page stays.
  if (!done || !self) co_return;
  markStatus(2, std::nullopt);
  StoreFeedback::success("orderCheckout.canceled");
  UiHost::instance().pop();
}

void CheckoutScreen::reload() {
  if (controller_) detachTask(controller_->loadOrder(), QStringLiteral("checkout load"));
}

// Returns to the shell before opening the detail, so that going back does not lead to this
// checkout. The limit of 32 ends the loop should the route never reach the shell or become empty.
void CheckoutScreen::viewDetail() {
  if (!controller_) return;
  UiHost& host = UiHost::instance();
  for (int guard = 0; guard < 32 && !host.currentRoute().isEmpty() && host.currentRoute() != QLatin1String("/shell"); ++guard)
    host.pop();
  if (const auto route = OrderRoutes::detail(controller_->tradeNo())) host.push(*route);
}

void CheckoutScreen::markStatus(qint64 status, std::optional<qint64> paidAt) {
  if (controller_ && hooks_.markStatus) hooks_.markStatus(controller_->tradeNo(), status, paidAt);
}

// Only 1 and 3 are acted on. Status 1 announces the payment and marks the list; 3 just hands the
// order over. After the handoff, later changes are ignored, so a move from 1 to 3 does not repeat
// anything.
void CheckoutScreen::onStatus() {
  if (handedOff_ || !controller_) return;
  const int status = controller_->status();
  if (status == 1) {
    // The sheet is known only as a QObject, so its method is called by name. It goes first, as a
    // paid order's code has no more use.
    if (qrOpen_ && qrSheet_) QMetaObject::invokeMethod(qrSheet_, "dismiss");
    StoreFeedback::success("orderCheckout.paid");
    // The list takes the paid time in whole seconds, from this device's clock: 12345 ms becomes
    // 12.
    markStatus(1, Clock::instance().nowMs() / 1000);
    handOff();
  } else if (status == 3) {
    handOff();
  }
}

void CheckoutScreen::handOff() {
  if (handedOff_ || !controller_) return;
  // Set before the signal and the calls below, so that a listener leading back here finds the work
  // already claimed.
  handedOff_ = true;
  emit handedOffChanged();
  // This stop is permanent, so from here on the watcher alone follows the order, starting from the
  // status it is given. With no watcher available, the poll ends all the same.
  controller_->stopPolling();
  if (PaymentWatcher* watcher = hooks_.watcher ? hooks_.watcher() : nullptr)
    watcher->watch(controller_->status(), controller_->orderType(), controller_->tradeNo());
}

}  // namespace vosk

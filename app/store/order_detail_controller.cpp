/*
 * Holds one order's record and derives from it the values the screen binds to. The getters build
 * their results from detail_ on each read, so detailChanged is enough to refresh them together.
 * loadDetail is the one writer of detail_ and is reached from load, from the return out of the
 * checkout and after a cancellation. Loads may overlap: generation_ decides whose answer counts,
 * loads_ when the loading flag falls. The coroutines watch this object through a QPointer, because
 * it can be destroyed while they wait.
 */
#include "app/store/order_detail_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/order_repository.h"
#include "app/service/transport/api_exception.h"
#include "app/store/order_breakdown.h"
#include "app/store/order_display.h"
#include "app/store/order_list_controller.h"
#include "app/store/order_routes.h"
#include "app/store/store_feedback.h"

namespace vosk {

OrderDetailController::OrderDetailController(OrderRepository* repository, QString tradeNo, QObject* parent)
    : QObject(parent), repository_(repository), tradeNo_(std::move(tradeNo)) {}

// -1 also covers a record that has not arrived and a status that is neither number nor text.
int OrderDetailController::status() const {
  if (!detail_) return -1;
  return int(OrderDisplay::numberIn(*detail_, "status").value_or(-1));
}

bool OrderDetailController::deposit() const {
  return detail_ && OrderDisplay::categoryOf(OrderDisplay::textIn(*detail_, "period")) == OrderCategory::deposit;
}

QVariantMap OrderDetailController::header() const { return detail_ ? OrderBreakdown::header(*detail_) : QVariantMap(); }
QVariantList OrderDetailController::summary() const {
  return detail_ ? OrderBreakdown::summary(*detail_, tradeNo_) : QVariantList();
}
QVariantMap OrderDetailController::breakdown() const {
  if (!detail_) return {};
  return deposit() ? OrderBreakdown::deposit(*detail_) : OrderBreakdown::payment(*detail_);
}
QVariantList OrderDetailController::timeline() const { return detail_ ? OrderBreakdown::timeline(*detail_) : QVariantList(); }

void OrderDetailController::setLoading(bool value) {
  if (value == loading_) return;
  loading_ = value;
  emit loadingChanged();
}

void OrderDetailController::setPayGuard(bool value) {
  if (value == payGuard_) return;
  payGuard_ = value;
  emit payingChanged();
}

void OrderDetailController::load() { detachTask(loadDetail(), QStringLiteral("order detail load")); }

QCoro::Task<void> OrderDetailController::loadDetail() {
  // Returning before loads_ is raised keeps the counter balanced, as the matching decrement is at
  // the end.
  if (tradeNo_.isEmpty() || !repository_) co_return;
  QPointer<OrderDetailController> self(this);
  const quint64 generation = ++generation_;
  ++loads_;
  setLoading(true);
  try {
    Json record = co_await repository_->detail(tradeNo_);
    // Once the object is gone no member may be touched, so this test comes before the generation
    // is compared.
    if (!self) co_return;
    // Only the newest load's answer is shown.
    if (generation == generation_) {
      detail_ = std::move(record);
      emit detailChanged();
    }
  } catch (...) {
    if (!self) co_return;
    // A failed reload leaves the earlier record in place, and a superseded load fails silently.
    if (generation == generation_) StoreFeedback::showError(std::current_exception());
  }
  // Superseded loads are counted too: with two running, the first to end takes loads_ from 2 to 1
  // and the flag stays up, the second takes it to 0.
  if (--loads_ == 0) setLoading(false);
}

// The guard stays up until the reload in onShown has ended. A trade number without a route returns
// before the guard is raised, since no return from the checkout would lower it again.
void OrderDetailController::goPay() {
  if (payGuard_) return;
  const std::optional<QString> route = OrderRoutes::checkout(tradeNo_);
  if (!route) return;
  setPayGuard(true);
  awaitingReturn_ = true;
  UiHost::instance().push(*route);
}

// Without a preceding goPay nothing is reloaded here.
void OrderDetailController::onShown() {
  if (!awaitingReturn_) return;
  awaitingReturn_ = false;
  QPointer<OrderDetailController> self(this);
  // The pointer is passed as a parameter because parameters are copied into the coroutine's frame,
  // while captures would die with the temporary lambda.
  detachTask(
      [](QPointer<OrderDetailController> self) -> QCoro::Task<void> {
        if (!self) co_return;
        co_await self->loadDetail();
        // loadDetail reports its failures itself, so the guard is lowered after a failed reload as
        // well.
        if (self) self->setPayGuard(false);
      }(self),
      QStringLiteral("order detail reload"));
}

void OrderDetailController::cancelOrder() { detachTask(cancelOrderTask(), QStringLiteral("order cancellation")); }

QCoro::Task<void> OrderDetailController::cancelOrderTask() {
  QPointer<OrderDetailController> self(this);
  // These copies let the dialog's action and the list update work after the controller is gone.
  OrderRepository* repository = repository_;
  const QString tradeNo = tradeNo_;
  ConfirmOptions options;
  options.title = StoreFeedback::text("order.detail.cancelConfirm.title");
  options.body = StoreFeedback::text("order.detail.cancelConfirm.body");
  options.confirmLabel = StoreFeedback::text("order.detail.cancelConfirm.ok");
  options.cancelLabel = StoreFeedback::text("order.detail.cancelConfirm.keep");
  options.destructive = true;
  options.action = [repository, tradeNo]() -> QCoro::Task<void> {
    if (!repository) throw std::runtime_error("no order repository");
    // The service answering false canceled nothing: the dialog stays open with the error.
    if (!co_await repository->cancel(tradeNo)) throw ApiException(StoreFeedback::text("error.generic"));
  };
  const bool done = co_await UiHost::instance().confirm(std::move(options));
  if (!done) co_return;
  StoreFeedback::success("order.detail.canceled");
  // 2 is the canceled status in OrderDisplay::statusLabel. The list is corrected here without
  // waiting for the reload below, and only if one is registered.
  if (auto* list = ServiceRegistry::instance().find<OrderListController>()) list->markStatus(tradeNo, 2);
  if (self) co_await self->loadDetail();
}

void OrderDetailController::copyTradeNo() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(tradeNo_);
  StoreFeedback::success("order.detail.copied");
}

}  // namespace vosk

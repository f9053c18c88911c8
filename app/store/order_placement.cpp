/*
 * Runs a purchase request through to navigation and reports how it ended. An existing unpaid order
 * leads to its detail and a newly saved one to its checkout, and both branches keep the same
 * order: check the sheet, build the route, close the sheet, navigate.
 */
#include "app/store/order_placement.h"

#include "app/foundation/state_error.h"
#include "app/service/data/order_repository.h"
#include "app/shell/frame/app_navigator.h"
#include "app/store/order_routes.h"
#include "app/store/payment_guard.h"
#include "app/store/store_feedback.h"

namespace vosk {

QCoro::Task<OrderPlacement::Outcome> OrderPlacement::run(OrderRepository* repository, Request request, Sheet sheet) {
  // A missing callback is allowed: the sheet then counts as shown and closing does nothing.
  const auto shown = [&sheet] { return !sheet.shown || sheet.shown(); };
  const auto close = [&sheet] {
    if (sheet.close) sheet.close();
  };
  if (co_await PaymentGuard::beforePayment()) co_return Outcome::stopped;
  try {
    if (!repository) throw std::runtime_error("no order repository");
    const std::optional<Order> pending = co_await repository->findPendingOrder();
    if (pending) {
      if (!shown()) co_return Outcome::stopped;
      const std::optional<QString> route = OrderRoutes::detail(pending->tradeNo);
      // Thrown before close, so the sheet is still there when the handler below decides whether to
      // show the error.
      if (!route) throw StateError(QStringLiteral("unexpected trade number"));
      close();
      StoreFeedback::success("plans.checkout.pendingExists");
      AppNavigator::toNamedOnce(*route);
      co_return Outcome::pendingOpened;
    }
    const QString tradeNo = co_await repository->save(request.planId, request.coupon, request.period, request.depositAmount);
    // The order is already saved at this point; only the opening of its checkout is skipped.
    if (!shown()) co_return Outcome::stopped;
    const std::optional<QString> route = OrderRoutes::checkout(tradeNo);
    if (!route) throw StateError(QStringLiteral("Unexpected order/save response shape"));
    close();
    AppNavigator::toNamedOnce(*route);
    co_return Outcome::checkoutOpened;
  } catch (...) {
    if (shown()) StoreFeedback::showError(std::current_exception());
  }
  co_return Outcome::failed;
}

}  // namespace vosk

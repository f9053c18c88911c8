/*
 * Keeps the loaded orders twice, as records in orders_ and as tile maps in rows_, with the same
 * index in both. fetch replaces both lists with page 1, loadMoreTask appends to them and
 * markStatus rewrites one entry in each. Only fetch raises generation_, which makes page answers
 * requested earlier stale. After each accepted answer the loaded count is compared with the
 * service's total to decide whether more pages exist.
 */
#include "app/store/order_list_controller.h"

#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/service/data/order_repository.h"
#include "app/store/order_tile_model.h"
#include "app/store/store_feedback.h"

namespace vosk {

OrderListController::OrderListController(OrderRepository* repository, QObject* parent)
    : PagedListController(parent), repository_(repository) {}

namespace {

QVariantList rowsOf(const QList<Order>& orders) {
  QVariantList out;
  out.reserve(orders.size());
  for (const Order& order : orders) out.append(OrderTileModel::of(order));
  return out;
}

}  // namespace

void OrderListController::load() { detachTask(loadTask(), QStringLiteral("orders load")); }

QCoro::Task<void> OrderListController::loadTask() {
  if (status() == PageState::loading) co_return;
  co_await reload();
}

QCoro::Task<void> OrderListController::fetch() {
  QPointer<OrderListController> self(this);
  // fetch reports failure by throwing and shows nothing itself, unlike loadMoreTask.
  if (!repository_) throw std::runtime_error("no order repository");
  // Raised before the wait, so a next page still on its way is already stale when it arrives.
  const quint64 generation = ++generation_;
  page_ = 1;
  ListPage<Order> first = co_await repository_->fetchPage(1);
  if (!self || generation != generation_) co_return;
  orders_ = std::move(first.items);
  rows_ = rowsOf(orders_);
  total_ = first.total;
  emit ordersChanged();
  // With 10 orders loaded of 25 there is more, with 25 of 25 there is not.
  setHasMore(qint64(orders_.size()) < total_);
}

void OrderListController::loadMore() { detachTask(loadMoreTask(), QStringLiteral("orders next page")); }

QCoro::Task<void> OrderListController::loadMoreTask() {
  if (loadingMore_ || !hasMore_ || !repository_) co_return;
  QPointer<OrderListController> self(this);
  // Only read here: fetching a further page does not replace the list.
  const quint64 generation = generation_;
  // page_ itself moves only once the page has arrived, so a failed page is requested again next
  // time.
  const int next = page_ + 1;
  setLoadingMore(true);
  try {
    ListPage<Order> more = co_await repository_->fetchPage(next);
    if (!self) co_return;
    // A page of the list that a newer load replaced is dropped.
    if (generation == generation_) {
      page_ = next;
      // The rows are built before the items are moved away on the next line.
      rows_.append(rowsOf(more.items));
      orders_.append(std::move(more.items));
      total_ = more.total;
      emit ordersChanged();
      setHasMore(qint64(orders_.size()) < total_);
    }
  } catch (...) {
    if (!self) co_return;
    if (generation == generation_) StoreFeedback::showError(std::current_exception());
  }
  // Also reached after a failed or dropped page, otherwise the flag would block all later pages.
  setLoadingMore(false);
}

void OrderListController::onScrolled(double offset, double maxExtent) {
  // With an extent of 1000 this holds from offset 760 on. Repeated scroll events do no harm, since
  // loadMoreTask returns while a page is being fetched.
  if (maxExtent > 0 && offset >= maxExtent - 240) loadMore();
}

// An order that is not loaded changes nothing and emits nothing. Without a paid time the stored
// one is kept.
void OrderListController::markStatus(const QString& tradeNo, qint64 status, std::optional<qint64> paidAt) {
  for (qsizetype i = 0; i < orders_.size(); ++i) {
    Order& order = orders_[i];
    if (order.tradeNo != tradeNo) continue;
    order.status = status;
    if (paidAt) order.paidAt = paidAt;
    // The row holds texts derived from the status, so it must be rebuilt with the record.
    rows_[i] = OrderTileModel::of(order);
    emit ordersChanged();
    return;
  }
}

void OrderListController::setLoadingMore(bool value) {
  if (value == loadingMore_) return;
  loadingMore_ = value;
  emit loadingMoreChanged();
}

void OrderListController::setHasMore(bool value) {
  if (value == hasMore_) return;
  hasMore_ = value;
  emit hasMoreChanged();
}

}  // namespace vosk

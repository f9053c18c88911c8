#pragma once
#include <QList>
#include <QVariantList>
#include <optional>

#include "app/service/models/order.h"
#include "app/shell/common/paged_list_controller.h"

namespace vosk {

class OrderRepository;

// The orders screen's list: ten orders a page in the service's order, page 1 on a load or pull,
// the next page when the list nears its end. A page requested before the latest load is
// dropped when it arrives, so a pull during a page fetch never mixes old and new pages. Other
// screens keep the loaded copy current with markStatus.
class OrderListController : public PagedListController {
  Q_OBJECT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY ordersChanged)
  Q_PROPERTY(int count READ count NOTIFY ordersChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY ordersChanged)

 public:
  explicit OrderListController(OrderRepository* repository, QObject* parent = nullptr);

  const QList<Order>& orders() const { return orders_; }
  int count() const { return int(orders_.size()); }
  bool loadingMore() const { return loadingMore_; }
  bool hasMore() const { return hasMore_; }
  qint64 total() const { return total_; }
  int page() const { return page_; }
  // One view model per order, as the tiles show them (OrderTileModel); built once per page.
  QVariantList rows() const { return rows_; }

  // Page 1 (ignored while a load runs); never fails towards the caller.
  Q_INVOKABLE void load();
  QCoro::Task<void> loadTask();
  // The next page (ignored while one is fetched or when there is none); a failure shows the
  // error toast and leaves the list as it was.
  Q_INVOKABLE void loadMore();
  QCoro::Task<void> loadMoreTask();
  // The scroll listener's rule: a list that can scroll, within 240 px of its end.
  Q_INVOKABLE void onScrolled(double offset, double maxExtent);

  // The loaded copy of an order takes a new status (and paid time, when given).
  void markStatus(const QString& tradeNo, qint64 status, std::optional<qint64> paidAt = std::nullopt);

 signals:
  void ordersChanged();
  void loadingMoreChanged();
  void hasMoreChanged();

 protected:
  QCoro::Task<void> fetch() override;

 private:
  void setLoadingMore(bool value);
  void setHasMore(bool value);

  OrderRepository* repository_;
  QList<Order> orders_;
  QVariantList rows_;
  bool loadingMore_ = false;
  bool hasMore_ = false;
  qint64 total_ = 0;
  int page_ = 1;
  quint64 generation_ = 0;
};

}  // namespace vosk

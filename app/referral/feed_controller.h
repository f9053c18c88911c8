#pragma once
#include <QCoro/QCoroTask>
#include <functional>

#include "app/shell/common/paged_list_controller.h"

namespace vosk {

// A list read from the service page by page (ten a page): the first page replaces, later pages
// append, and has-more holds while fewer items are held than the last reply's total. A next
// page that started before a reload is dropped when it arrives after the reload began.
class FeedController : public PagedListController {
  Q_OBJECT
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
  Q_PROPERTY(int count READ itemCount NOTIFY itemsChanged)

 public:
  explicit FeedController(QObject* parent = nullptr) : PagedListController(parent) {}

  bool loadingMore() const { return loadingMore_; }
  bool hasMore() const { return hasMore_; }
  qint64 total() const { return total_; }
  int page() const { return page_; }
  virtual int itemCount() const = 0;

  // Reloads from page 1 (ignored while a load runs); never fails.
  QCoro::Task<void> load();
  // Appends the next page (ignored while one loads or when nothing more exists); a failure
  // shows an error toast and changes nothing. Never fails.
  QCoro::Task<void> loadMore();
  Q_INVOKABLE void reloadNow();
  Q_INVOKABLE void loadMoreNow();
  // The scroll rule of the list screens: a list that can scroll and whose offset came within
  // `threshold` of its end asks for the next page.
  Q_INVOKABLE void onScrolled(qreal offset, qreal maxExtent, qreal threshold = 240);

 signals:
  void loadingMoreChanged();
  void hasMoreChanged();
  void totalChanged();
  void itemsChanged();

 protected:
  // One fetched page: `apply(append)` puts its items in place (replacing or appending) and
  // `total` is the reply's total.
  struct Page {
    std::function<void(bool append)> apply;
    qint64 total = 0;
  };
  virtual QCoro::Task<Page> fetchPage(int page) = 0;
  // The first load's whole action (default: page 1 replaces the items); runs inside runLoad.
  virtual QCoro::Task<void> loadFirst();
  QCoro::Task<void> fetch() override { return loadFirst(); }
  // Applies a fetched first page (for subclasses whose first load does more).
  void applyFirst(const Page& page);
  void onOpen() override;

 private:
  void setLoadingMore(bool value);
  void setTotals(qint64 total);

  int page_ = 1;
  int generation_ = 0;
  bool loadingMore_ = false;
  bool hasMore_ = false;
  qint64 total_ = 0;
};

}  // namespace vosk

/*
 * Turns pages of ledger entries into rows for a paged list. Each concrete controller wraps its
 * source in a fetch function that pairs every entry with a formatter, and the shared base stores
 * those pairs as closures. Formatting happens only when rows() is read, so the texts follow the
 * language of that moment.
 */
#include "app/referral/ledgers/ledger_controllers.h"

#include <QPointer>

#include "app/referral/ledgers/ledger_rows.h"
#include "app/service/data/ledger_repository.h"

namespace vosk {
namespace {

// The source is taken by value so that it lives in the coroutine frame for as long as the fetch is
// suspended.
template <typename T>
QCoro::Task<RowsController::RowsPage> rowsOf(std::function<QCoro::Task<ListPage<T>>(int)> source, int page,
                                             QVariantMap (*row)(const T&)) {
  const ListPage<T> fetched = co_await source(page);
  RowsController::RowsPage out;
  out.total = fetched.total;
  // Each closure copies its entry, since the fetched page is gone once the coroutine ends.
  for (const T& entry : fetched.items) out.rows << [entry, row] { return row(entry); };
  co_return out;
}

}  // namespace

RowsController::RowsController(Fetch fetch, QObject* parent) : FeedController(parent), fetch_(std::move(fetch)) {}

QVariantList RowsController::rows() const {
  QVariantList out;
  out.reserve(rows_.size());
  for (const Row& row : rows_) out << row();
  return out;
}

QCoro::Task<FeedController::Page> RowsController::fetchPage(int page) {
  QPointer<RowsController> self(this);
  auto fetched = std::make_shared<RowsPage>(co_await fetch_(page));
  Page out;
  out.total = fetched->total;
  // Fetching changes no rows; they change only when apply runs. It shares ownership of the page
  // and checks that the controller still exists. Without append the new page replaces the old
  // rows.
  out.apply = [self, fetched](bool append) {
    if (!self) return;
    if (!append) self->rows_.clear();
    self->rows_.append(fetched->rows);
  };
  co_return out;
}

BalanceLogController::BalanceLogController(Source source, QObject* parent)
    : RowsController([source](int page) { return rowsOf<BalanceLogEntry>(source, page, &LedgerRows::balance); }, parent) {}

// The pointer is captured as it is, so the repository must outlive every fetch made through this
// source.
BalanceLogController::Source BalanceLogController::over(LedgerRepository* repository) {
  return [repository](int page) { return repository->balancePage(page); };
}

CommissionLogController::CommissionLogController(Source source, QObject* parent)
    : RowsController([source](int page) { return rowsOf<CommissionLogEntry>(source, page, &LedgerRows::commission); }, parent) {}

CommissionLogController::Source CommissionLogController::over(LedgerRepository* repository) {
  return [repository](int page) { return repository->commissionPage(page); };
}

}  // namespace vosk

#pragma once
#include <QVariantList>
#include <functional>

#include "app/referral/feed_controller.h"
#include "app/service/models/balance_log_entry.h"
#include "app/service/models/commission_log_entry.h"
#include "app/service/models/list_page.h"

namespace vosk {

class LedgerRepository;

// A ledger tab's list: its entries as the cards show them (in the language of the moment of
// reading), page by page.
class RowsController : public FeedController {
  Q_OBJECT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY itemsChanged)
 public:
  using Row = std::function<QVariantMap()>;
  struct RowsPage {
    QList<Row> rows;
    qint64 total = 0;
  };
  using Fetch = std::function<QCoro::Task<RowsPage>(int page)>;

  explicit RowsController(Fetch fetch, QObject* parent = nullptr);
  QVariantList rows() const;
  int itemCount() const override { return int(rows_.size()); }

 protected:
  QCoro::Task<Page> fetchPage(int page) override;

 private:
  Fetch fetch_;
  QList<Row> rows_;
};

// Every change of the account balance.
class BalanceLogController : public RowsController {
  Q_OBJECT
 public:
  using Source = std::function<QCoro::Task<ListPage<BalanceLogEntry>>(int page)>;
  explicit BalanceLogController(Source source, QObject* parent = nullptr);
  static Source over(LedgerRepository* repository);
};

// Every change of the commission balance.
class CommissionLogController : public RowsController {
  Q_OBJECT
 public:
  using Source = std::function<QCoro::Task<ListPage<CommissionLogEntry>>(int page)>;
  explicit CommissionLogController(Source source, QObject* parent = nullptr);
  static Source over(LedgerRepository* repository);
};

}  // namespace vosk

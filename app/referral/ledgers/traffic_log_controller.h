/*
 * Keeps the loaded usage records twice, as a flat list that is counted and as day groups that are
 * drawn; both are filled from the same pages and have to stay in step.
 */
#pragma once
#include <QVariantList>
#include <functional>

#include "app/referral/feed_controller.h"
#include "app/referral/ledgers/traffic_days.h"
#include "app/service/models/list_page.h"

namespace vosk {

class LedgerRepository;

// The traffic log: the usage records page by page, merged into day cards.
class TrafficLogController : public FeedController {
  Q_OBJECT
  Q_PROPERTY(QVariantList days READ days NOTIFY itemsChanged)
 public:
  using Source = std::function<QCoro::Task<ListPage<TrafficLogEntry>>(int page)>;
  explicit TrafficLogController(Source source, QObject* parent = nullptr);
  static Source over(LedgerRepository* repository);

  const QList<TrafficLogEntry>& items() const { return items_; }
  const QList<TrafficDayGroup>& groups() const { return days_.groups(); }
  int itemCount() const override { return int(items_.size()); }
  // Not const, because reading the property draws the stale cards first.
  QVariantList days();

 protected:
  QCoro::Task<Page> fetchPage(int page) override;

 private:
  Source source_;
  QList<TrafficLogEntry> items_;
  TrafficDays days_;
  // The translation revision the cards were last marked for; days() redraws all of them when it
  // differs.
  int rowsRevision_ = 0;
};

}  // namespace vosk

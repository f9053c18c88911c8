#pragma once
#include <QHash>
#include <QSet>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include "app/service/models/traffic_log_entry.h"

namespace vosk {

// The records of one day (one `record_at`) with the day's sums; its records largest first.
struct TrafficDayGroup {
  qint64 recordAt = 0;
  qint64 up = 0;
  qint64 down = 0;
  QList<TrafficLogEntry> entries;
};

// The traffic log's day cards, merged page by page: a day split across pages becomes one card
// once both are loaded. Days keep the order in which their `record_at` first appeared.
class TrafficDays {
 public:
  // The whole grouping at once (what merging every page in turn gives as well).
  static QList<TrafficDayGroup> groupByRecord(const QList<TrafficLogEntry>& entries);

  void clear();
  // Merges one more page: only the days it touches are summed and sorted again (and drawn again
  // when the cards are next asked for).
  void append(const QList<TrafficLogEntry>& entries);
  const QList<TrafficDayGroup>& groups() const { return groups_; }
  // The day cards as the screen draws them.
  const QVariantList& rows();
  // Draws every card again (the language changed).
  void rebuildRows();

  // "1×", "1.50×", "0.80×".
  static QString rateText(double rate);
  static QVariantMap dayRow(const TrafficDayGroup& day);

 private:
  QList<TrafficDayGroup> groups_;
  QHash<qint64, qsizetype> index_;
  QVariantList rows_;
  QSet<qsizetype> stale_;  // days whose card must be drawn again
};

}  // namespace vosk

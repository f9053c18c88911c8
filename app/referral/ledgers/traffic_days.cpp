/*
 * Sums usage records into days and turns each day into the map its card is drawn from. Records
 * fall into the same day only when their `record_at` is exactly equal. append() updates the sums
 * and marks the touched days stale, and rows() later draws just those cards, so a new page costs
 * no more than its own days. One number is a day's position in groups_, index_ and rows_ alike; it
 * holds until clear(), because days are added at the end and not moved or removed singly.
 */
#include "app/referral/ledgers/traffic_days.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"

namespace vosk {
namespace {

// Hostile replies can hold sums beyond 64 bits: they stop at the limit instead of wrapping.
qint64 addSaturating(qint64 a, qint64 b) {
  qint64 out = 0;
  // Two values can only overflow when they share a sign, so the sign of b alone tells which limit
  // was passed: max + 1 stays max, min + -1 stays min.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return out;
}

qint64 sizeOf(const TrafficLogEntry& e) { return addSaturating(e.u, e.d); }

void sortDay(TrafficDayGroup& day) {
  // The sort is stable, so records of equal size keep their order of arrival, however many pages
  // the day was spread over.
  std::stable_sort(day.entries.begin(), day.entries.end(),
                   [](const TrafficLogEntry& a, const TrafficLogEntry& b) { return sizeOf(a) > sizeOf(b); });
}

// NaN and infinity count as the neutral rate 1; rateText() could not convert them to an integer
// otherwise.
double finiteRate(double rate) { return std::isfinite(rate) ? rate : 1.0; }

QString weekday(qint64 recordAt) {
  if (recordAt < 1) return QStringLiteral("—");
  static const char* keys[] = {"weekday.mon", "weekday.tue", "weekday.wed", "weekday.thu", "weekday.fri", "weekday.sat", "weekday.sun"};
  // Qt counts Monday as 1 and Sunday as 7, and gives 0 for an invalid date, hence the range check
  // before day - 1 is used as an index. The date is taken in local time.
  const int day = QDateTime::fromSecsSinceEpoch(recordAt).date().dayOfWeek();
  if (day < 1 || day > 7) return QStringLiteral("—");
  return TextLookup::text(QString::fromLatin1(keys[day - 1]));
}

}  // namespace

QList<TrafficDayGroup> TrafficDays::groupByRecord(const QList<TrafficLogEntry>& entries) {
  TrafficDays days;
  days.append(entries);
  return days.groups_;
}

void TrafficDays::clear() {
  groups_.clear();
  index_.clear();
  rows_.clear();
  stale_.clear();
}

void TrafficDays::append(const QList<TrafficLogEntry>& entries) {
  QList<qsizetype> touched;  // in the order first touched (new days in index order)
  QSet<qsizetype> seen;
  for (const TrafficLogEntry& e : entries) {
    auto it = index_.find(e.recordAt);
    if (it == index_.end()) {
      // The size before the append below is the position the new day is about to get.
      it = index_.insert(e.recordAt, groups_.size());
      TrafficDayGroup day;
      day.recordAt = e.recordAt;
      groups_.append(day);
    }
    // The reference is taken after any append to groups_, since growing the list can move its
    // elements.
    TrafficDayGroup& day = groups_[*it];
    if (!seen.contains(*it)) {
      seen.insert(*it);
      touched.append(*it);
    }
    day.up = addSaturating(day.up, e.u);
    day.down = addSaturating(day.down, e.d);
    day.entries.append(e);
  }
  // Each touched day is sorted once, after all its records of this page are in, and not once for
  // each record.
  for (const qsizetype i : touched) {
    sortDay(groups_[i]);
    stale_.insert(i);
  }
}

const QVariantList& TrafficDays::rows() {
  if (stale_.isEmpty() && rows_.size() == groups_.size()) return rows_;
  // The list first grows to one slot for each day, so that the assignment by index finds an
  // existing element. New days are stale as well, so the empty slots are filled within the same
  // call.
  rows_.reserve(groups_.size());
  while (rows_.size() < groups_.size()) rows_.append(QVariant());
  for (const qsizetype i : std::as_const(stale_)) rows_[i] = dayRow(groups_[i]);
  stale_.clear();
  return rows_;
}

void TrafficDays::rebuildRows() {
  // This only marks the cards; the drawing waits for the next rows().
  for (qsizetype i = 0; i < groups_.size(); ++i) stale_.insert(i);
}

QString TrafficDays::rateText(double rate) {
  rate = finiteRate(rate);
  // Whole rates below 1e15 fit a qint64 exactly and lose their decimals: 2.0 gives "2×", while
  // 1.004 is not whole and gives "1.00×".
  if (rate == std::floor(rate) && std::abs(rate) < 1e15) return QString::number(qint64(rate)) + QStringLiteral("×");
  return QString::number(rate, 'f', 2) + QStringLiteral("×");
}

QVariantMap TrafficDays::dayRow(const TrafficDayGroup& day) {
  QVariantMap row;
  row.insert(QStringLiteral("date"), Format::date(day.recordAt));
  row.insert(QStringLiteral("weekday"), weekday(day.recordAt));
  const qint64 total = addSaturating(day.up, day.down);
  row.insert(QStringLiteral("total"), Format::bytes(double(total)));
  row.insert(QStringLiteral("upText"), Format::bytes(double(day.up)));
  row.insert(QStringLiteral("downText"), Format::bytes(double(day.down)));
  // Both bars are scaled to the larger direction, not to the total: 300 up and 100 down give 1.0
  // and 0.33. A peak below 1 yields empty bars and avoids a division by zero.
  const double peak = double(std::max(day.up, day.down));
  row.insert(QStringLiteral("upFraction"), peak < 1 || day.up <= 0 ? 0.0 : double(day.up) / peak);
  row.insert(QStringLiteral("downFraction"), peak < 1 || day.down <= 0 ? 0.0 : double(day.down) / peak);
  row.insert(QStringLiteral("upFilled"), day.up > 0);
  row.insert(QStringLiteral("downFilled"), day.down > 0);
  QString chip;
  // The chip stands for a lone record whose rate differs from 1. With two or more records it stays
  // empty, as each entry below carries its own rate.
  if (day.entries.size() == 1 && std::abs(finiteRate(day.entries.first().serverRate) - 1.0) > 0.001)
    chip = rateText(day.entries.first().serverRate);
  row.insert(QStringLiteral("rateChip"), chip);
  row.insert(QStringLiteral("count"), int(day.entries.size()));
  QVariantList entries;
  if (day.entries.size() >= 2) {
    const double dayTotal = double(total);
    for (const TrafficLogEntry& e : day.entries) {
      const double rate = finiteRate(e.serverRate);
      const double share = dayTotal >= 1 ? double(sizeOf(e)) / dayTotal : 0.0;
      QVariantMap r;
      r.insert(QStringLiteral("rateText"), rateText(rate));
      r.insert(QStringLiteral("rateAccent"), std::abs(rate - 1.0) >= 0.001);
      r.insert(QStringLiteral("traffic"), QStringLiteral("↑ ") + Format::bytes(double(e.u)) + QStringLiteral("   ↓ ") + Format::bytes(double(e.d)));
      r.insert(QStringLiteral("total"), Format::bytes(double(sizeOf(e))));
      // w1 and w2 split a width of about 1000 between the record and the rest of the day: 750 of
      // 1000 bytes give 750 and 250. The clamp keeps both at 1 or more, so a share of 0.0001 gives
      // 1 and 1000.
      r.insert(QStringLiteral("w1"), std::clamp<qint64>(std::llround(share * 1000), 1, 1000));
      r.insert(QStringLiteral("w2"), std::clamp<qint64>(std::llround((1 - share) * 1000), 1, 1000));
      // Maps rates from 0.5 to 3 onto 0 to 1, with anything outside held at the ends: 0.5 gives 0,
      // 1 gives 0.2, 3 and above give 1.
      r.insert(QStringLiteral("t"), (std::clamp(rate, 0.5, 3.0) - 0.5) / 2.5);
      entries << r;
    }
  }
  row.insert(QStringLiteral("entries"), entries);
  return row;
}

}  // namespace vosk

// The fund history's cards and the traffic log's day cards, merged page by page.
#include "app/referral/ledgers/ledger_controllers.h"
#include "app/referral/ledgers/ledger_rows.h"
#include "app/referral/ledgers/traffic_days.h"
#include "app/referral/ledgers/traffic_log_controller.h"
#include "app/referral/tests/referral_fixture.h"

using namespace vosk;
using namespace vosk::test;

namespace {

TrafficLogEntry entry(qint64 u, qint64 d, qint64 at, double rate = 1.0) {
  TrafficLogEntry e;
  e.u = u;
  e.d = d;
  e.recordAt = at;
  e.serverRate = rate;
  return e;
}

class LedgersTest : public ReferralFixture {};

}  // namespace

TEST_F(LedgersTest, BalanceAndCommissionCards) {
  // Each record passes through `fromJson` first, so lenient parsing and the finished card are
  // checked in one step.
  const auto balance = [](Json j) { return LedgerRows::balance(BalanceLogEntry::fromJson(j)); };
  // Amounts are whole hundredths: 123456 reads as 1,234.56. Zero counts as positive and carries a
  // plus sign, and an empty remark leaves a dash as the subtitle.
  QVariantMap row = balance({{"type", "gift_card"}, {"amount", 0}, {"balance_after", 123456}, {"remark", ""}});
  EXPECT_EQ(row["title"].toString(), "balanceLog.type.unknown");
  EXPECT_EQ(row["amount"].toString(), "+0.00");
  EXPECT_TRUE(row["positive"].toBool());
  EXPECT_EQ(row["under"].toString(), "balanceLog.balance.after|amount=1,234.56");
  EXPECT_EQ(row["subtitle"].toString(), "—");
  // With a type the cards don't know, a non-empty remark takes the place of the generic title.
  row = balance({{"type", "mystery"}, {"amount", -1234}, {"remark", "Manual fix"}});
  EXPECT_EQ(row["title"].toString(), "Manual fix");
  EXPECT_EQ(row["amount"].toString(), "-12.34");
  EXPECT_FALSE(row["positive"].toBool());
  EXPECT_EQ(balance({{"type", "commission_transfer"}, {"amount", "250"}})["title"].toString(), "balanceLog.type.commissionTransfer");
  // The smallest `qint64` has no positive counterpart, so formatting must not simply negate it.
  // Only the sign is checked here.
  EXPECT_EQ(balance({{"amount", std::numeric_limits<qint64>::min()}})["amount"].toString().left(1), "-");

  const auto commission = [](Json j) { return LedgerRows::commission(CommissionLogEntry::fromJson(j)); };
  // An earning refers to its order through `trade_no`, a withdrawal to its ticket through
  // `ref_id`. An empty reference shows a dash instead of a label with nothing behind it.
  EXPECT_EQ(commission({{"type", "earn"}, {"trade_no", ""}})["subtitle"].toString(), "—");
  EXPECT_EQ(commission({{"type", "earn"}, {"trade_no", "T1"}})["subtitle"].toString(), "commissionLog.ref.order|no=T1");
  EXPECT_EQ(commission({{"type", "withdraw"}, {"ref_id", 42}})["subtitle"].toString(), "commissionLog.ref.ticket|id=42");
  EXPECT_EQ(commission({{"type", "withdraw_refund"}, {"ref_id", ""}})["subtitle"].toString(), "—");
  EXPECT_EQ(commission({{"type", "transfer"}, {"change", -200}})["title"].toString(), "commissionLog.type.transfer");
  EXPECT_EQ(commission({{"type", "payout"}})["title"].toString(), "commissionLog.type.unknown");
  // A type that is no text at all fails the record, and with it its page (a clear error).
  EXPECT_THROW(CommissionLogEntry::fromJson({{"type", 5}}), std::exception);
}

TEST_F(LedgersTest, TheLedgerListPagesAndNeverAsksBeyondItsTotal) {
  int requests = 0;
  BalanceLogController log([&](int page) -> QCoro::Task<ListPage<BalanceLogEntry>> {
    ++requests;
    ListPage<BalanceLogEntry> out;
    // The amount encodes page and position, so page 2 would start at 200 and its rows could be
    // told from those of page 1.
    for (int i = 0; i < 10; ++i) out.items << BalanceLogEntry::fromJson({{"type", "recharge"}, {"amount", page * 100 + i}});
    out.total = 10;
    co_return out;
  });
  // `open` hands back no task to run here, so the event loop has to be pumped before the state is
  // checked.
  log.open();
  pumpEvents();
  EXPECT_EQ(log.status(), PageState::loaded);
  EXPECT_EQ(log.rows().size(), 10);
  EXPECT_FALSE(log.hasMore());
  // All 10 of 10 records are held, so this scroll must not cause a request; the counter staying at
  // 1 proves it.
  log.onScrolled(500, 400);
  pumpEvents();
  EXPECT_EQ(requests, 1);
}

TEST_F(LedgersTest, DaysGroupInFirstSeenOrderWithSumsAndSortedRecords) {
  const QList<TrafficDayGroup> days = TrafficDays::groupByRecord(
      {entry(10, 20, 200, 1), entry(5, 5, 100, 2), entry(100, 400, 200, 2), entry(0, 0, 0), entry(1, 1, 0)});
  ASSERT_EQ(days.size(), 3);
  EXPECT_EQ(days[0].recordAt, 200);
  // The records 10/20 and 100/400 share the time 200: 10 + 100 = 110 up and 20 + 400 = 420 down.
  EXPECT_EQ(days[0].up, 110);
  EXPECT_EQ(days[0].down, 420);
  EXPECT_EQ(days[0].entries[0].u, 100) << "largest first";
  EXPECT_EQ(days[1].recordAt, 100);
  EXPECT_EQ(days[2].recordAt, 0);

  // Merging page by page gives the same as grouping everything at once.
  TrafficDays merged;
  merged.append({entry(10, 20, 200, 1), entry(5, 5, 100, 2)});
  // The page break falls inside day 200, so this append must add to an existing group and sort its
  // records again: 100 moves ahead of 10.
  merged.append({entry(100, 400, 200, 2), entry(0, 0, 0), entry(1, 1, 0)});
  ASSERT_EQ(merged.groups().size(), 3);
  EXPECT_EQ(merged.groups()[0].up, 110);
  EXPECT_EQ(merged.groups()[0].entries[0].u, 100);
  EXPECT_EQ(merged.rows().size(), 3);
  EXPECT_EQ(merged.rows()[0].toMap()["count"].toInt(), 2);
  // A time of 0 still forms a group of its own, but it has no calendar day to show.
  EXPECT_EQ(merged.rows()[2].toMap()["weekday"].toString(), "—");
  EXPECT_EQ(merged.rows()[2].toMap()["date"].toString(), "—");
}

TEST_F(LedgersTest, DayCardFiguresRatesBarsAndShares) {
  EXPECT_EQ(TrafficDays::rateText(1), "1×");
  EXPECT_EQ(TrafficDays::rateText(1.5), "1.50×");
  EXPECT_EQ(TrafficDays::rateText(0.8), "0.80×");
  TrafficDayGroup single;
  // The group is filled by hand, so its sum has to be set along with its entry.
  single.entries = {entry(0, 500, 100, 1.5)};
  single.down = 500;
  QVariantMap row = TrafficDays::dayRow(single);
  EXPECT_EQ(row["rateChip"].toString(), "1.50×");
  EXPECT_FALSE(row["upFilled"].toBool());
  EXPECT_DOUBLE_EQ(row["downFraction"].toDouble(), 1.0);
  EXPECT_TRUE(row["entries"].toList().isEmpty()) << "no breakdown for one record";
  // The ordinary rate of 1 gets no chip, while 1.5 above does.
  single.entries = {entry(0, 500, 100, 1.0)};
  EXPECT_EQ(TrafficDays::dayRow(single)["rateChip"].toString(), "");

  const QList<TrafficDayGroup> day = TrafficDays::groupByRecord({entry(1000000, 1, 5, 1.0), entry(0, 0, 5, 2.0)});
  row = TrafficDays::dayRow(day[0]);
  // The bar is measured against the larger direction, not the total, which would give 1/1000001.
  EXPECT_DOUBLE_EQ(row["downFraction"].toDouble(), 1.0 / 1000000);
  const QVariantList parts = row["entries"].toList();
  ASSERT_EQ(parts.size(), 2);
  // The weights split 1000 parts between a record and the rest of its day, each at least 1. The
  // first record holds all the traffic, so it gets 1000 and the empty remainder is raised from 0
  // to 1.
  EXPECT_EQ(parts[0].toMap()["w1"].toLongLong(), 1000);
  EXPECT_EQ(parts[0].toMap()["w2"].toLongLong(), 1);
  EXPECT_FALSE(parts[0].toMap()["rateAccent"].toBool());
  EXPECT_EQ(parts[1].toMap()["w1"].toLongLong(), 1) << "an empty record still gets a sliver";
  EXPECT_EQ(parts[1].toMap()["w2"].toLongLong(), 1000);
  EXPECT_TRUE(parts[1].toMap()["rateAccent"].toBool());
  EXPECT_DOUBLE_EQ(parts[1].toMap()["t"].toDouble(), 0.6);
  // Sums that would not fit stop at the limit.
  const QList<TrafficDayGroup> huge = TrafficDays::groupByRecord({entry(std::numeric_limits<qint64>::max(), 1, 9), entry(5, 0, 9)});
  // Adding 5 to the largest `qint64` is signed overflow, undefined in C++, so the limit has to be
  // checked before the addition.
  EXPECT_EQ(huge[0].up, std::numeric_limits<qint64>::max());
}

TEST_F(LedgersTest, ADaySplitAcrossPagesBecomesOneCard) {
  TrafficLogController log([](int page) -> QCoro::Task<ListPage<TrafficLogEntry>> {
    ListPage<TrafficLogEntry> out;
    out.items = page == 1 ? QList<TrafficLogEntry>{entry(1, 1, 300), entry(2, 2, 200)} : QList<TrafficLogEntry>{entry(3, 3, 200)};
    // The total counts records, not days: three records make two cards.
    out.total = 3;
    co_return out;
  });
  runTask(log.load());
  EXPECT_EQ(log.days().size(), 2);
  runTask(log.loadMore());
  ASSERT_EQ(log.groups().size(), 2);
  // Day 200 gets 2 from the first page and 3 from the second.
  EXPECT_EQ(log.groups()[1].up, 5);
  EXPECT_EQ(log.days()[1].toMap()["count"].toInt(), 2);
  // A reload starts over.
  runTask(log.load());
  // Only the first page is back, so the sum is 2 again; groups left over from before would make it
  // 7.
  EXPECT_EQ(log.groups()[1].up, 2);
}

/*
 * Keeps one table of billing periods and finds its rows by enum value or by price key.
 */
#include "app/store/period_key.h"

namespace vosk {

const QList<PeriodOption>& PeriodOption::all() {
  // Rows must stay in enum order, because of() uses the enum value as an index: halfYear is 2 and
  // reads the third row.
  static const QList<PeriodOption> table = {
      {PeriodKey::month, "month_price", "plans.period.month", 1},
      {PeriodKey::quarter, "quarter_price", "plans.period.quarter", 3},
      {PeriodKey::halfYear, "half_year_price", "plans.period.halfYear", 6},
      {PeriodKey::year, "year_price", "plans.period.year", 12},
      {PeriodKey::twoYear, "two_year_price", "plans.period.twoYear", 24},
      {PeriodKey::threeYear, "three_year_price", "plans.period.threeYear", 36},
      {PeriodKey::forever_, "onetime_price", "plans.pack.forever", 0},
  };
  return table;
}

const PeriodOption& PeriodOption::of(PeriodKey period) { return all()[int(period)]; }

std::optional<PeriodKey> PeriodOption::fromPriceKey(const QString& priceKey) {
  // The match is exact and case-sensitive, so "Month_Price" finds nothing.
  for (const PeriodOption& option : all())
    if (priceKey == QLatin1String(option.priceKey)) return option.period;
  return std::nullopt;
}

}  // namespace vosk

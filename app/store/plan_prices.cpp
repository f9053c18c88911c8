/*
 * Turns a plan's separate price fields into a PriceMap and derives the default period, the lowest
 * price and the saving from it. byPeriod() is the step that drops missing and zero prices, and the
 * functions that take a map rely on that. Nothing here keeps state.
 */
#include "app/store/plan_prices.h"

#include <algorithm>

#include "app/store/store_controller.h"

namespace vosk {

std::optional<qint64> PlanPrices::priceOf(const Plan& plan, PeriodKey period) {
  switch (period) {
    case PeriodKey::month: return plan.monthPrice;
    case PeriodKey::quarter: return plan.quarterPrice;
    case PeriodKey::halfYear: return plan.halfYearPrice;
    case PeriodKey::year: return plan.yearPrice;
    case PeriodKey::twoYear: return plan.twoYearPrice;
    case PeriodKey::threeYear: return plan.threeYearPrice;
    case PeriodKey::forever_: return plan.onetimePrice;
  }
  // Reached only by a value outside the enum. With no default case in the switch, the compiler can
  // warn when a new period is not handled.
  return std::nullopt;
}

PriceMap PlanPrices::byPeriod(const Plan& plan) {
  PriceMap map;
  map.reserve(qsizetype(PeriodOption::all().size()));  // every card asks: one allocation each
  for (const PeriodOption& option : PeriodOption::all()) {
    const std::optional<qint64> price = priceOf(plan, option.period);
    // A price of 0 means the period is not sold, so it never shows up as a free offer or as the
    // lowest price.
    if (price && *price > 0) map.append({option.period, *price});
  }
  return map;
}

std::optional<qint64> PlanPrices::priceIn(const PriceMap& prices, PeriodKey period) {
  for (const auto& [key, price] : prices)
    if (key == period) return price;
  return std::nullopt;
}

PeriodKey PlanPrices::defaultPeriod(const PriceMap& prices) {
  for (PeriodKey preferred : {PeriodKey::year, PeriodKey::halfYear, PeriodKey::quarter, PeriodKey::month,
                              PeriodKey::twoYear, PeriodKey::threeYear, PeriodKey::forever_})
    if (priceIn(prices, preferred)) return preferred;
  return PeriodKey::month;
}

bool PlanPrices::isLifetime(const Plan& plan) {
  // A partner plan sold only for forever does not count as lifetime.
  if (plan.kind != PlanKind::pack) return false;
  const PriceMap prices = byPeriod(plan);
  return prices.size() == 1 && prices.first().first == PeriodKey::forever_;
}

PriceMap PlanPrices::storeOnly(const PriceMap& prices, qint64 planId) {
  (void)planId;
  // Without a store catalogue (every build but the app-store ones) nothing is filtered.
  if (!StoreController::isStoreChannel()) return prices;
  return prices;
}

std::optional<qint64> PlanPrices::minPrice(const PriceMap& prices) {
  std::optional<qint64> lowest;
  for (const auto& entry : prices)
    if (!lowest || entry.second < *lowest) lowest = entry.second;
  return lowest;
}

std::optional<int> PlanPrices::savingPercent(const PriceMap& prices, PeriodKey period) {
  if (period == PeriodKey::forever_) return std::nullopt;
  QList<QPair<int, qint64>> timed;  // months, price
  for (const auto& [key, price] : prices)
    if (key != PeriodKey::forever_ && PeriodOption::of(key).months >= 1) timed.append({PeriodOption::of(key).months, price});
  if (timed.size() < 2) return std::nullopt;
  // The shortest period becomes the base of the comparison, whatever order the map has.
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const int months = PeriodOption::of(period).months;
  if (months == timed.first().first) return std::nullopt;
  const std::optional<qint64> price = priceIn(prices, period);
  if (months < 1 || !price) return std::nullopt;
  // x = 1 − (price ÷ months) ÷ (base price ÷ base months), kept as an exact fraction so that
  // a saving of exactly 7.5 % is not 7.4999… and exactly 2 % is not just above it.
  const __int128 basePrice = timed.first().second, baseMonths = timed.first().first;
  if (basePrice <= 0) return std::nullopt;
  const __int128 den = __int128(months) * basePrice;
  const __int128 num = den - __int128(*price) * baseMonths;
  // Tests x <= 2 % without dividing. A longer period that costs more per month gives a negative
  // num and ends here too. With 1000 for a month and 11760 for a year, den is 12000 and num 240,
  // so both sides are 24000 and there is no saving to show.
  if (num * 100 <= den * 2) return std::nullopt;
  // Adding den before dividing by 2·den rounds to the nearest percent. A month at 1000 and a year
  // at 11100 give num 900, exactly 7.5 %: (180000 + 12000) / 24000 = 8.
  return int((num * 200 + den) / (den * 2));  // 100·x, halves away from zero (x > 0 here)
}

QPair<QString, QString> PlanPrices::monthsLabel(PeriodKey period) {
  if (period == PeriodKey::forever_) return {QStringLiteral("plans.stat.no_expiry"), QString()};
  return {QStringLiteral("plans.stat.months"), QString::number(PeriodOption::of(period).months)};
}

}  // namespace vosk

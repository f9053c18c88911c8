#include "app/store/plan_prices.h"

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
  return std::nullopt;
}

PriceMap PlanPrices::byPeriod(const Plan& plan) {
  PriceMap map;
  for (const PeriodOption& option : PeriodOption::all()) {
    const std::optional<qint64> price = priceOf(plan, option.period);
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

}  // namespace vosk

#pragma once
#include <QList>
#include <QPair>

#include "app/service/models/plan.h"
#include "app/store/period_key.h"

namespace vosk {

// A plan's priced periods, in period order: only prices that are present and above 0.
using PriceMap = QList<QPair<PeriodKey, qint64>>;

// The period and price rules every plan view shares.
class PlanPrices {
 public:
  static PriceMap byPeriod(const Plan& plan);
  static std::optional<qint64> priceOf(const Plan& plan, PeriodKey period);
  static std::optional<qint64> priceIn(const PriceMap& prices, PeriodKey period);
  // The first of year, half-year, quarter, month, two and three years and forever that the map
  // holds; month for an empty map.
  static PeriodKey defaultPeriod(const PriceMap& prices);
  // A pack plan priced for forever only.
  static bool isLifetime(const Plan& plan);
  // The store channel keeps the periods the store sells; this build sells directly and keeps
  // the map as it is.
  static PriceMap storeOnly(const PriceMap& prices, qint64 planId);
  // The smallest price of the map, forever included; none for an empty map.
  static std::optional<qint64> minPrice(const PriceMap& prices);
  // How much a period saves per month against the shortest priced period (forever aside), in
  // whole percent; none for the base period, forever, fewer than two periods or a saving of
  // 2 % and less.
  static std::optional<int> savingPercent(const PriceMap& prices, PeriodKey period);
  // "plans.stat.no_expiry" for forever, else "plans.stat.months" with its months as `n`.
  static QPair<QString, QString> monthsLabel(PeriodKey period);
};

}  // namespace vosk

#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "app/foundation/enum_names.h"

namespace vosk {

// The billing periods, in their display order. A period's price key is also its wire name in
// every order and store request. (Qt reserves the word `forever` for a loop macro: the last
// period is spelled with a trailing underscore; its name is still "forever".)
enum class PeriodKey { month, quarter, halfYear, year, twoYear, threeYear, forever_ };

struct PeriodOption {
  PeriodKey period;
  const char* priceKey;  // "month_price" … "onetime_price"
  const char* labelKey;  // "plans.period.month" … "plans.pack.forever"
  int months;            // 0 for forever

  static const QList<PeriodOption>& all();
  static const PeriodOption& of(PeriodKey period);
  static QString priceKeyOf(PeriodKey period) { return QString::fromLatin1(of(period).priceKey); }
  // The period whose price key this is; none for any other text.
  static std::optional<PeriodKey> fromPriceKey(const QString& priceKey);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::PeriodKey, "month", "quarter", "halfYear", "year", "twoYear", "threeYear", "forever");

#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// One bonus tier of a balance top-up (`order/depositTiers`). Amounts in cents.
struct DepositTier {
  qint64 amount = 0;
  qint64 bonus = 0;
  bool linear = true;

  // bonus ÷ amount; 0 below an amount of 1.
  double ratio() const { return amount < 1 ? 0.0 : double(bonus) / double(amount); }
  // "bounus" (the service's spelling) first, "bonus" when it is missing.
  static DepositTier fromJson(const Json& json);
};

}  // namespace vosk

/*
 * Reads one top-up bonus tier from a JSON object.
 */
#include "app/service/models/deposit_tier.h"

#include "app/service/models/json_read.h"

namespace vosk {

DepositTier DepositTier::fromJson(const Json& json) {
  DepositTier t;
  t.amount = JsonRead::asInt(json, "amount");
  const Json* bonus = JsonRead::find(json, "bounus");
  // Presence alone decides, not the value: {"bounus": 0, "bonus": 500} gives 0.
  t.bonus = JsonRead::asInt(bonus ? bonus : JsonRead::find(json, "bonus"));
  // Anything but a boolean keeps the default, true.
  if (const Json* linear = JsonRead::find(json, "linear"); linear && linear->is_boolean()) t.linear = linear->get<bool>();
  return t;
}

}  // namespace vosk

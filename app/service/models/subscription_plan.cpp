/*
 * Reads the plan record nested in a subscription; a missing reset price stays none, which
 * offersReset() treats like 0.
 */
#include "app/service/models/subscription_plan.h"

#include "app/service/models/json_read.h"

namespace vosk {

SubscriptionPlan SubscriptionPlan::fromJson(const Json& json) {
  SubscriptionPlan p;
  p.name = JsonRead::text(json, "name");
  p.resetPrice = JsonRead::asNum(json, "reset_price");
  p.renew = JsonRead::asInt(json, "renew");
  return p;
}

}  // namespace vosk

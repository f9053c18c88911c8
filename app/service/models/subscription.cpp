/*
 * Builds a Subscription from the reply, with the nested plan read by SubscriptionPlan::fromJson,
 * and works out the traffic left.
 */
#include "app/service/models/subscription.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

#include <algorithm>

namespace vosk {

qint64 Subscription::remainingBytes() const {
  const qint64 left = transferEnable - u - d;
  // Usage above the quota gives 0: 100 - 70 - 50 = -20 becomes 0. The upper bound is raised to 0
  // as well, because std::clamp is undefined when the upper bound lies below the lower one.
  return std::clamp<qint64>(left, 0, std::max<qint64>(transferEnable, 0));
}

Subscription Subscription::fromJson(const Json& json) {
  Subscription s;
  s.planId = JsonRead::asNum(json, "plan_id");
  // The result is dropped on purpose here and for email, uuid and subscribe_url: the call still
  // raises JsonTypeError when the field is not text.
  JsonRead::optText(json, "token");
  s.expiredAt = JsonRead::asNum(json, "expired_at");
  s.u = JsonRead::asInt(json, "u");
  s.d = JsonRead::asInt(json, "d");
  s.transferEnable = JsonRead::asInt(json, "transfer_enable");
  JsonRead::optText(json, "email");
  JsonRead::optText(json, "uuid");
  if (const auto plan = JsonRead::object(json, "plan")) {
    try {
      s.plan = SubscriptionPlan::fromJson(*plan);
    } catch (const JsonTypeError& e) {
      // Prefixes the place of the error, so a bad `name` inside the plan is reported as
      // `plan.name`.
      throw JsonTypeError(QStringLiteral("plan.") + e.where(), e.problem());
    }
  }
  JsonRead::optText(json, "subscribe_url");
  s.resetDay = JsonRead::asNum(json, "reset_day");
  s.allowNewPeriod = JsonRead::asInt(json, "allow_new_period");
  s.renewOrderEventId = JsonRead::asInt(json, "renew_order_event_id");
  s.resetPeriod = JsonRead::asNum(json, "reset_period");
  s.nodesVersion = JsonRead::optText(json, "nodes_version");
  s.storeSubscription = JsonRead::object(json, "store_subscription");
  return s;
}

}  // namespace vosk

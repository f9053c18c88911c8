/*
 * Turns loosely typed reward records into a RewardValue, a kind plus an amount in that kind's
 * unit. fromJson picks the type and the raw amount out of the object and hands them to of(), which
 * chooses the kind and converts the amount. It then calls itself for a nested one-time reward and
 * hangs the result on the outer one.
 */
#include "app/service/models/reward_value.h"

#include <cmath>

namespace vosk {

RewardValue RewardValue::of(const std::optional<QString>& type, const Json* raw) {
  if (!type) return unknownReward();
  const JsonNumber a = JsonRead::asNumOrZero(raw);
  const QString& t = *type;
  RewardValue r;
  if (t == QLatin1String("balance") || t == QLatin1String("balance_fixed")) {
    r.kind = ActivityRewardKind::balanceCents;
    r.amount = JsonNumber::ofInt(a.truncated());
  } else if (t == QLatin1String("balance_percent")) {
    r.kind = ActivityRewardKind::balancePercent;
    r.amount = a;
  } else if (t == QLatin1String("plan_days")) {
    r.kind = ActivityRewardKind::planDays;
    r.amount = JsonNumber::ofInt(a.truncated());
  } else if (t == QLatin1String("traffic")) {
    r.kind = ActivityRewardKind::trafficBytes;
    r.amount = JsonNumber::ofInt(a.truncated());
  } else if (t == QLatin1String("traffic_gb")) {
    r.kind = ActivityRewardKind::trafficBytes;
    // Gigabytes become bytes at 2^30 each, rounded before the cut to an integer: 1.5 gives
    // 1610612736. Both traffic types thus share one kind and one unit.
    r.amount = JsonNumber::ofInt(JsonRead::truncate(std::round(a.toDouble() * 1073741824.0)));
  } else if (t == QLatin1String("traffic_percent")) {
    r.kind = ActivityRewardKind::trafficPercent;
    r.amount = a;
  } else {
    return unknownReward();
  }
  return r;
}

std::optional<RewardValue> RewardValue::fromJson(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  const auto type = JsonRead::optText(*value, "reward_type");
  const Json* raw = JsonRead::find(*value, "value");
  // An explicit null in `value` counts as missing and moves on to `reward_value`; a 0 does not.
  if (!raw || raw->is_null()) raw = JsonRead::find(*value, "reward_value");
  RewardValue base = of(type, raw);
  const Json* fallback = JsonRead::find(*value, "fallback");
  if (fallback && fallback->is_object()) {
    const auto onetime = fromJson(JsonRead::find(*fallback, "onetime"));
    // A fallback of unknown kind is dropped, so a set pointer always leads to a kind that of()
    // recognised.
    if (onetime && onetime->kind != ActivityRewardKind::unknown)
      base.onetimeFallback = std::make_shared<const RewardValue>(*onetime);
  }
  return base;
}

}  // namespace vosk

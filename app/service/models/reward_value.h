#pragma once
#include "app/service/models/activity_enums.h"
#include "app/service/models/json_read.h"

#include <QString>
#include <memory>
#include <optional>

namespace vosk {

// A reward of an activity, a tier or a grant. The amount is an integer for cents, days and
// bytes and may be a decimal for percentages.
struct RewardValue {
  ActivityRewardKind kind = ActivityRewardKind::unknown;
  JsonNumber amount;
  // The one-time reward that stands in for a plan-days reward when the plan never expires.
  std::shared_ptr<const RewardValue> onetimeFallback;

  static RewardValue unknownReward() { return {}; }
  // Never fails: an unknown type gives the unknown reward.
  static RewardValue of(const std::optional<QString>& type, const Json* raw);
  // None when `value` is no object; JsonTypeError when `reward_type` is no text.
  static std::optional<RewardValue> fromJson(const Json* value);
};

}  // namespace vosk

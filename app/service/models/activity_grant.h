/*
 * Holds one reward grant as read from JSON; the activity name and the two times can stay unset,
 * which differs from empty or zero.
 */
#pragma once
#include "app/service/models/reward_value.h"

#include <QString>
#include <optional>

namespace vosk {

// One reward grant (`activity/grants`).
struct ActivityGrant {
  qint64 id = 0;
  std::optional<QString> activityName;
  RewardValue reward;
  ActivityGrantStatus status = ActivityGrantStatus::unknown;
  std::optional<qint64> grantedAt;
  std::optional<qint64> createdAt;

  static ActivityGrant fromJson(const Json& json);
};

}  // namespace vosk

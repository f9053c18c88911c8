#pragma once
#include "app/service/models/activity_enums.h"
#include "app/service/models/reward_value.h"

#include <QList>
#include <optional>

namespace vosk {

// A tier of an invitation activity.
struct InviteTier {
  qint64 count = 0;
  std::optional<RewardValue> reward;
  bool reached = false;
  std::optional<qint64> grantStatus;  // an ActivityGrantStatus code

  static InviteTier fromJson(const Json& json);
};

// A tier of a recharge activity: a top-up of `amount` cents earns `bonus` cents.
struct RechargeTier {
  qint64 amount = 0;
  qint64 bonus = 0;

  static RechargeTier fromJson(const Json& json);
};

// The user's progress in one activity; which tier list is filled depends on the activity type.
struct ActivityProgress {
  qint64 inviteCount = 0;
  QList<InviteTier> inviteTiers;
  QList<RechargeTier> rechargeTiers;
  qint64 myGrantCount = 0;

  // A `tiers` element that is no object fails (JsonTypeError naming its index).
  static ActivityProgress fromJson(const Json& progress, ActivityType type);
};

}  // namespace vosk

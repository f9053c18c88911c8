/*
 * Converts check-in data into the two granted amounts, leaving both at zero when it is not an
 * object.
 */
#include "app/service/models/checkin_reward.h"

#include "app/service/models/json_read.h"

namespace vosk {

CheckinReward CheckinReward::fromJson(const Json& data) {
  CheckinReward r;
  if (!data.is_object()) return r;
  r.trafficMb = JsonRead::asInt(data, "reward_traffic_mb");
  r.expireMinutes = JsonRead::asInt(data, "reward_expire_minutes");
  return r;
}

}  // namespace vosk

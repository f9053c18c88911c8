/*
 * Builds one grant from a JSON object. The reward is spread over two sibling keys, reward_type and
 * reward_value, which RewardValue::of joins, unlike the single rewards value of an Activity.
 */
#include "app/service/models/activity_grant.h"

namespace vosk {

ActivityGrant ActivityGrant::fromJson(const Json& json) {
  ActivityGrant g;
  g.id = JsonRead::asInt(json, "id");
  g.activityName = JsonRead::optText(json, "activity_name");
  g.reward = RewardValue::of(JsonRead::optText(json, "reward_type"), JsonRead::find(json, "reward_value"));
  g.status = parseActivityGrantStatus(JsonRead::find(json, "status"));
  g.grantedAt = JsonRead::asNum(json, "granted_at");
  g.createdAt = JsonRead::asNum(json, "created_at");
  return g;
}

}  // namespace vosk

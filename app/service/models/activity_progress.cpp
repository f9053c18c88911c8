/*
 * Reads a user's progress in one activity along with its tiers. ActivityProgress::fromJson reads
 * the two counts, then lets the caller's activity type choose the parser that ApiResponse::records
 * applies to each tier, so at most one of the two tier lists is filled.
 */
#include "app/service/models/activity_progress.h"

#include "app/service/models/api_response.h"

namespace vosk {

InviteTier InviteTier::fromJson(const Json& json) {
  InviteTier t;
  t.count = JsonRead::asInt(json, "count");
  t.reward = RewardValue::fromJson(JsonRead::find(json, "reward"));
  const Json* reached = JsonRead::find(json, "reached");
  // Only the JSON boolean true counts; 1 or "true" gives false.
  t.reached = reached && reached->is_boolean() && reached->get<bool>();
  t.grantStatus = JsonRead::asNum(json, "grant_status");
  return t;
}

RechargeTier RechargeTier::fromJson(const Json& json) {
  RechargeTier t;
  t.amount = JsonRead::asInt(json, "amount");
  const Json* bounus = JsonRead::find(json, "bounus");
  // A missing or null "bounus" falls back to "bonus": {"bounus": null, "bonus": 500} gives 500,
  // while a "bounus" of 0 is kept.
  t.bonus = JsonRead::asInt(bounus && !bounus->is_null() ? bounus : JsonRead::find(json, "bonus"));
  return t;
}

ActivityProgress ActivityProgress::fromJson(const Json& progress, ActivityType type) {
  ActivityProgress p;
  p.inviteCount = JsonRead::asInt(progress, "invite_count");
  p.myGrantCount = JsonRead::asInt(progress, "my_grant_count");
  const Json* tiers = JsonRead::find(progress, "tiers");
  if (!tiers) return p;
  // This name goes into the JsonTypeError when an element fails, so the error points at the tier
  // list.
  const QString name = QStringLiteral("progress.tiers");
  if (type == ActivityType::inviteReward) {
    p.inviteTiers = ApiResponse::records<InviteTier>(*tiers, &InviteTier::fromJson, name);
  } else if (type == ActivityType::rechargeBonus) {
    p.rechargeTiers = ApiResponse::records<RechargeTier>(*tiers, &RechargeTier::fromJson, name);
  } else {
    // The tiers are not read, but a broken list still fails as it would for the other types.
    ApiResponse::records<bool>(*tiers, [](const Json&) { return true; }, name);
  }
  return p;
}

}  // namespace vosk

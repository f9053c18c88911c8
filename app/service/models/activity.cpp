/*
 * Turns one activity object into an Activity, field by field through JsonRead. The type has to be
 * read before the progress, because it decides which tier list gets filled.
 */
#include "app/service/models/activity.h"

namespace vosk {

Activity Activity::fromJson(const Json& json) {
  Activity a;
  a.name = JsonRead::text(json, "name");
  a.type = parseActivityType(JsonRead::optText(json, "type"));
  a.startedAt = JsonRead::asNum(json, "started_at");
  a.endedAt = JsonRead::asNum(json, "ended_at");
  a.noticeId = JsonRead::asNum(json, "notice_id");
  a.conditions = JsonRead::object(json, "conditions");
  a.rewards = RewardValue::fromJson(JsonRead::find(json, "rewards"));
  // A missing or non-object progress leaves the default one, with zero counts and empty tier
  // lists.
  if (const Json* progress = JsonRead::find(json, "progress"); progress && progress->is_object())
    a.progress = ActivityProgress::fromJson(*progress, a.type);
  return a;
}

}  // namespace vosk

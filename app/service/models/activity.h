#pragma once
#include "app/service/models/activity_progress.h"

#include <QString>
#include <optional>

namespace vosk {

// One activity of the activity centre (`activity/fetch`).
struct Activity {
  QString name;
  ActivityType type = ActivityType::unknown;
  std::optional<qint64> startedAt;
  std::optional<qint64> endedAt;  // none: no end
  std::optional<qint64> noticeId;
  std::optional<Json> conditions;
  std::optional<RewardValue> rewards;
  ActivityProgress progress;

  static Activity fromJson(const Json& json);
};

}  // namespace vosk

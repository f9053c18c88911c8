#pragma once
#include "app/service/transport/json_text.h"
#include "app/service/models/subscription_plan.h"

#include <QString>
#include <optional>

namespace vosk {

// The user's subscription as `user/subscribe` returns it. Traffic in bytes, times in Unix seconds.
struct Subscription {
  std::optional<qint64> planId;
  std::optional<qint64> expiredAt;  // none or <= 0: no expiry
  qint64 u = 0;
  qint64 d = 0;
  qint64 transferEnable = 0;
  std::optional<SubscriptionPlan> plan;
  std::optional<qint64> resetDay;  // days to the next reset; none or < 0: no reset
  qint64 allowNewPeriod = 0;
  qint64 renewOrderEventId = 0;
  std::optional<qint64> resetPeriod;  // 1: 30 days, 12: 365 days, else that many days
  std::optional<QString> nodesVersion;
  std::optional<Json> storeSubscription;

  bool hasExpiry() const { return expiredAt && *expiredAt > 0; }
  // transfer_enable - u - d, clamped to 0 ... transfer_enable.
  qint64 remainingBytes() const;
  static Subscription fromJson(const Json& json);
};

}  // namespace vosk

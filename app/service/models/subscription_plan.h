#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// The plan record carried inside a subscription.
struct SubscriptionPlan {
  QString name;
  std::optional<qint64> resetPrice;  // cents; none or below 1: no reset pack is offered
  qint64 renew = 0;                  // 1: the plan may be renewed

  bool offersReset() const { return resetPrice && *resetPrice >= 1; }
  static SubscriptionPlan fromJson(const Json& json);
};

}  // namespace vosk

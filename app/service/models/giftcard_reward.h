#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// What a redeemed gift card gave, by the service's reward type.
enum class GiftcardKind { balance, expireDays, trafficGB, trafficReset, plan, unknown };

struct GiftcardReward {
  GiftcardKind kind = GiftcardKind::unknown;
  qint64 value = 0;  // cents, days or gigabytes by kind; days 0 for a plan without expiry

  static GiftcardKind kindOf(qint64 type);
  // Services put the reward either inside `data` or beside it: `data` when it is an object,
  // else the reply itself. `type` and `value` are numbers (truncated) or read as 0.
  static GiftcardReward fromReply(const Json& reply);
};

}  // namespace vosk

#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// What a daily check-in granted: extra traffic and extra plan time.
struct CheckinReward {
  qint64 trafficMb = 0;
  qint64 expireMinutes = 0;

  // `data` of the check-in reply; anything but an object gives the empty reward.
  static CheckinReward fromJson(const Json& data);
};

}  // namespace vosk

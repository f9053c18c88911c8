#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// The daily check-in (`checkin/status`). The default value is the empty status.
struct CheckinStatus {
  bool enable = false;
  bool checkedInToday = false;
  qint64 trafficMinMb = 0;
  qint64 trafficMaxMb = 0;
  qint64 expireMinMinutes = 0;
  qint64 expireMaxMinutes = 0;

  // The empty status when `data` is no object.
  static CheckinStatus fromJson(const Json& data);
};

}  // namespace vosk

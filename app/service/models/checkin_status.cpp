/*
 * Converts check-in data into two flags and the lower and upper bounds for traffic and time. The
 * bounds are stored as sent, without being compared or put in order.
 */
#include "app/service/models/checkin_status.h"

#include "app/service/models/json_read.h"

namespace vosk {

CheckinStatus CheckinStatus::fromJson(const Json& data) {
  CheckinStatus s;
  if (!data.is_object()) return s;
  s.enable = JsonRead::asFlag(data, "enable");
  s.checkedInToday = JsonRead::asFlag(data, "checked_in_today");
  s.trafficMinMb = JsonRead::asInt(data, "traffic_min_mb");
  s.trafficMaxMb = JsonRead::asInt(data, "traffic_max_mb");
  s.expireMinMinutes = JsonRead::asInt(data, "expire_min_minutes");
  s.expireMaxMinutes = JsonRead::asInt(data, "expire_max_minutes");
  return s;
}

}  // namespace vosk

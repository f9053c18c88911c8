/*
 * Reads one row of the traffic log, taking the rate as a number or as numeric text.
 */
#include "app/service/models/traffic_log_entry.h"

#include "app/service/models/json_read.h"

namespace vosk {

TrafficLogEntry TrafficLogEntry::fromJson(const Json& json) {
  TrafficLogEntry e;
  e.u = JsonRead::asInt(json, "u");
  e.d = JsonRead::asInt(json, "d");
  e.recordAt = JsonRead::asInt(json, "record_at");
  const Json* rate = JsonRead::find(json, "server_rate");
  // Text is trimmed first, so " 1.5 " gives 1.5; unreadable text, like a missing rate, gives 1.0.
  if (rate && rate->is_number()) e.serverRate = rate->get<double>();
  else if (rate && rate->is_string()) e.serverRate = JsonRead::parseDecimal(JsonRead::textForm(*rate).trimmed()).value_or(1.0);
  return e;
}

}  // namespace vosk

#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// One row of the traffic log (`stat/getTrafficLog`).
struct TrafficLogEntry {
  qint64 u = 0;  // bytes
  qint64 d = 0;
  qint64 recordAt = 0;
  double serverRate = 1.0;

  static TrafficLogEntry fromJson(const Json& json);
};

}  // namespace vosk

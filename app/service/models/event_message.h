#pragma once
#include "app/service/transport/json_text.h"

#include <QString>

namespace vosk {

// One pushed event of the event queue.
struct EventMessage {
  QString type;
  Json payload = Json::object();
  qint64 ts = 0;

  // Fails (JsonTypeError) when `type` is no text or `id` / `ts` is neither a number nor null.
  static EventMessage fromJson(const Json& json);
};

}  // namespace vosk

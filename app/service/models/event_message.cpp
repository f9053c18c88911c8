/*
 * Reads one queued event, checking the JSON types of id and ts on the way.
 */
#include "app/service/models/event_message.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

namespace vosk {
namespace {

// The result can be a null pointer or point to a JSON null, so a caller must test for both before
// reading a number.
const Json* numberOrNull(const Json& json, const char* key) {
  const Json* v = JsonRead::find(json, key);
  if (v && !v->is_null() && !v->is_number())
    throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("expected a number, got ") + JsonRead::typeName(*v));
  return v;
}

}  // namespace

EventMessage EventMessage::fromJson(const Json& json) {
  EventMessage e;
  // Called for its check alone: an id of "7" throws, while 7, null or no id passes, and the value
  // is not stored.
  numberOrNull(json, "id");
  e.type = JsonRead::text(json, "type");
  e.payload = JsonRead::object(json, "payload").value_or(Json::object());
  const Json* ts = numberOrNull(json, "ts");
  e.ts = ts && !ts->is_null() ? JsonRead::asInt(ts) : 0;
  return e;
}

}  // namespace vosk

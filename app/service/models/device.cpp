/*
 * Reads one device entry from a JSON object. The text fields go through asNonEmptyText; deviceId
 * turns a missing result into an empty string, so test it for emptiness and the other fields for
 * having a value.
 */
#include "app/service/models/device.h"

#include "app/service/models/json_read.h"

namespace vosk {

Device Device::fromJson(const Json& json) {
  Device d;
  d.deviceId = JsonRead::asNonEmptyText(JsonRead::find(json, "device_id")).value_or(QString());
  d.deviceName = JsonRead::asNonEmptyText(JsonRead::find(json, "device_name"));
  d.platform = JsonRead::asNonEmptyText(JsonRead::find(json, "platform"));
  d.appVersion = JsonRead::asNonEmptyText(JsonRead::find(json, "app_version"));
  d.osVersion = JsonRead::asNonEmptyText(JsonRead::find(json, "os_version"));
  d.country = JsonRead::asNonEmptyText(JsonRead::find(json, "country"));
  d.lastSeenAt = JsonRead::asIntLenient(JsonRead::find(json, "last_seen_at"));
  return d;
}

}  // namespace vosk

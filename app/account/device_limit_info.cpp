/*
 * Reads the limit leniently, so that a missing or non-numeric one stays 0, but the devices
 * strictly.
 */
#include "app/account/device_limit_info.h"

#include "app/service/models/api_response.h"
#include "app/service/models/json_read.h"

namespace vosk {

DeviceLimitInfo DeviceLimitInfo::fromJson(const Json& data) {
  DeviceLimitInfo out;
  // A limit sent as 3.0 is a float to the JSON library and takes the truncate branch.
  if (const Json* limit = JsonRead::find(data, "limit"); limit && limit->is_number())
    out.limit = limit->is_number_float() ? JsonRead::truncate(limit->get<double>()) : limit->get<qint64>();
  out.managementToken = JsonRead::text(data, "management_token");
  // A devices value that is no array leaves the list empty.
  if (const Json* devices = JsonRead::find(data, "devices"); devices && devices->is_array())
    out.devices = ApiResponse::records<Device>(*devices, [](const Json& e) { return Device::fromJson(e); },
                                               QStringLiteral("devices"));
  return out;
}

}  // namespace vosk

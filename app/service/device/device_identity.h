#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// The service's name for this installation and the shared secret that signs its requests.
struct DeviceIdentity {
  QString deviceId;
  QString secret;  // its UTF-8 bytes are the HMAC key
  qint64 secretVer = 0;

  // From an opened register or refresh reply; throws ApiException "malformed device payload".
  static DeviceIdentity fromJson(const Json& reply, const std::optional<QString>& fallbackId);
};

}  // namespace vosk

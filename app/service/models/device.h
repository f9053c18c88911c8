#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One device of the account's device list (`device/list`).
struct Device {
  QString deviceId;
  std::optional<QString> deviceName;
  std::optional<QString> platform;
  std::optional<QString> appVersion;
  std::optional<QString> osVersion;
  std::optional<QString> country;
  std::optional<qint64> lastSeenAt;

  static Device fromJson(const Json& json);
};

}  // namespace vosk

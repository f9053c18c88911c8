#pragma once
#include "app/service/models/device.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vosk {

// The texts of one device row (DeviceTile.qml): title, last-seen line, details line, icon.
// Shared by every list of the account's devices.
class DeviceRow {
 public:
  // The nickname when not empty, else the device name, else the platform's label, else the id.
  static QString title(const Device& device, const std::optional<QString>& nickname);
  // How the kick confirmation names the device: nickname, name, raw platform, else the first
  // six characters of the id.
  static QString shortName(const Device& device, const std::optional<QString>& nickname);
  // "v1.2 · Windows 11 · Country: JP"; empty when the device has none of these.
  static QString details(const Device& device);
  // "apple", "android", "windows", "linux", "web" or "generic" by exact platform match.
  static QString iconKind(const std::optional<QString>& platform);
  // Everything DeviceTile.qml shows: deviceId, title, lastSeen, details, icon, current.
  static QVariantMap toMap(const Device& device, const std::optional<QString>& nickname, bool current);
};

}  // namespace vosk

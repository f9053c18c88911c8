/*
 * Picks the text that names a device; an empty name is skipped, while a platform that is present
 * is used as it stands.
 */
#include "app/account/device_label.h"

#include "app/service/models/device.h"

namespace vosk {

QString DeviceLabel::displayName(const Device& device) {
  if (device.deviceName && !device.deviceName->isEmpty()) return *device.deviceName;
  if (device.platform) return *device.platform;
  return device.deviceId.left(6);
}

}  // namespace vosk

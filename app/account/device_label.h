#pragma once
#include <QString>

namespace vosk {

struct Device;

// What a device is called in lists and confirmations.
class DeviceLabel {
 public:
  // Its name when set; else its platform text as received; else the first six characters of
  // its id.
  static QString displayName(const Device& device);
};

}  // namespace vosk

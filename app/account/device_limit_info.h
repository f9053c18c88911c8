#pragma once
#include "app/service/transport/json_text.h"
#include "app/service/models/device.h"

#include <QList>
#include <QString>

namespace vosk {

// The `data` of a login refused for the device limit: the account's devices and a token that
// may remove one of them before the user is signed in.
struct DeviceLimitInfo {
  qint64 limit = 0;
  QString managementToken;
  QList<Device> devices;

  // A `devices` entry that is not an object, or a text field of another type, throws
  // JsonTypeError: the whole reply is unreadable.
  static DeviceLimitInfo fromJson(const Json& data);
};

}  // namespace vosk

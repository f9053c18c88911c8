#pragma once
#include "app/foundation/session_ports.h"

#include <QPointer>

namespace vosk {

class ApiClient;

// The device area of the main client: the server-side sign-out of this device.
class DeviceApi final : public DeviceLogoutPort {
 public:
  static constexpr const char* kLogoutPath = "/api/v1/app/device/logout";
  explicit DeviceApi(ApiClient* client);
  // True only when the opened reply's data is true. Failures are TransportErrors carrying an
  // ApiException.
  QCoro::Task<bool> logout() override;

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk

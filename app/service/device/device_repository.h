#pragma once
#include "app/service/models/device.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>
#include <vector>

namespace vosk {

class ApiClient;

// The account's devices (not paged).
class DeviceRepository {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";
  static constexpr const char* kKickPath = "/api/v1/app/device/kick";

  explicit DeviceRepository(ApiClient* api);
  // The empty list when `data` is not a list.
  QCoro::Task<QList<Device>> list();
  // Removes the device from the account; true when the reply's data is true. With a
  // management token (of a device-limit answer) the request carries that token instead of the
  // session, and a refusal of it leaves the session alone.
  QCoro::Task<bool> kick(QString deviceId, std::optional<QString> managementToken = std::nullopt);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

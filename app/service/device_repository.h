#pragma once
#include "app/service/models/device.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <vector>

namespace vosk {

class ApiClient;

// The account's devices (not paged).
class DeviceRepository {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";

  explicit DeviceRepository(ApiClient* api);
  // The empty list when `data` is not a list.
  QCoro::Task<QList<Device>> list();

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

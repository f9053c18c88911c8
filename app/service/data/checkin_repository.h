#pragma once
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/checkin_status.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The daily check-in status.
class CheckinRepository {
 public:
  static constexpr const char* kStatusPath = "/api/v1/app/checkin/status";

  explicit CheckinRepository(ApiClient* api);
  // The empty status when `data` is not an object.
  QCoro::Task<CheckinStatus> status();

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

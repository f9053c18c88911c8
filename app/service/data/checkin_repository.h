#pragma once
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/checkin_reward.h"
#include "app/service/models/checkin_status.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The daily check-in status.
class CheckinRepository {
 public:
  static constexpr const char* kStatusPath = "/api/v1/app/checkin/status";
  static constexpr const char* kCheckInPath = "/api/v1/app/checkin";

  explicit CheckinRepository(ApiClient* api);
  // The empty status when `data` is not an object.
  QCoro::Task<CheckinStatus> status();
  // Today's check-in; the empty reward when `data` is not an object.
  QCoro::Task<CheckinReward> checkIn();

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

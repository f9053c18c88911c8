#pragma once
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/checkin_status.h"
#include "app/service/models/list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <vector>

namespace vosk {

class ApiClient;

// The activity centre's running activities and the user's reward grants.
class ActivityRepository {
 public:
  static constexpr const char* kActivitiesPath = "/api/v1/app/activity/fetch";
  static constexpr const char* kGrantsPath = "/api/v1/app/activity/grants";

  explicit ActivityRepository(ApiClient* api);
  // `channel` is "store" only for app-store builds; this build always sends "direct".
  QCoro::Task<QList<Activity>> fetchActivities(QString channel = QStringLiteral("direct"));
  QCoro::Task<ListPage<ActivityGrant>> fetchGrants(int page);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

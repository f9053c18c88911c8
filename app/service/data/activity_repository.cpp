/*
 * Turns two POST endpoints into typed results: each method sends a JSON body, awaits the reply and
 * maps its records through the model's fromJson. Activities come as one list, grants page by page.
 */
#include "app/service/data/activity_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

ActivityRepository::ActivityRepository(ApiClient* api) : api_(api) {}

QCoro::Task<QList<Activity>> ActivityRepository::fetchActivities(QString channel) {
  Json request = {{"channel", channel.toStdString()}};
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kActivitiesPath), std::move(request));
  // Nothing is caught here, so a failed request reaches the caller as an exception from its
  // co_await.
  const Json body = co_await std::move(reply);
  co_return ApiResponse::records<Activity>(ApiResponse::dataList(body), [](const Json& e) { return Activity::fromJson(e); });
}

QCoro::Task<ListPage<ActivityGrant>> ActivityRepository::fetchGrants(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kGrantsPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<ActivityGrant>::fromBody(body, [](const Json& e) { return ActivityGrant::fromJson(e); });
}

}  // namespace vosk

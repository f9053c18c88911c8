/*
 * Posts a channel name as a one-member JSON body through PageReader and hands the resulting JSON
 * on without interpreting it.
 */
#include "app/service/data/plan_api.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

PlanApi::PlanApi(ApiClient* api) : api_(api) {}

QCoro::Task<Json> PlanApi::fetch(QString channel) {
  Json request = {{"channel", channel.toStdString()}};
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), std::move(request));
  co_return co_await std::move(reply);
}

}  // namespace vosk

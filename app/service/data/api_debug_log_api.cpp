/*
 * Posts a log piece through the main client and returns the reply's body, or an empty object when
 * the body is not one.
 */
#include "app/service/data/api_debug_log_api.h"

#include "app/service/transport/api_client.h"

namespace vosk {

QCoro::Task<nlohmann::json> ApiDebugLogApi::post(const QString& path, nlohmann::ordered_json body) {
  HttpResponse response = co_await client_->post(path, std::move(body));
  if (!response.body.is_object()) co_return nlohmann::json::object();
  co_return nlohmann::json::parse(response.body.dump(), nullptr, false);
}

}  // namespace vosk

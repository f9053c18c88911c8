/*
 * Sends the three configuration requests through one shared helper that checks the reply's shape,
 * so the public methods differ only in path and error prefix.
 */
#include "app/service/data/config_api.h"

#include "app/foundation/state_error.h"
#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/models/json_read.h"

namespace vosk {

QCoro::Task<Json> ConfigApi::dataOf(const char* path, QString failure) {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(path), std::monostate{});
  const Json* data = JsonRead::find(response.body, "data");
  if (!data || !data->is_object()) throw StateError(failure + ApiResponse::bodyText(response.body));
  // `data` points into the response, which dies with this coroutine, so the object is copied out.
  co_return Json(*data);
}

QCoro::Task<Json> ConfigApi::bundle() {
  return dataOf(kBundlePath, QStringLiteral("Invalid config bundle response: "));
}

QCoro::Task<Json> ConfigApi::bundleFull() {
  return dataOf(kBundleFullPath, QStringLiteral("Invalid config bundleFull response: "));
}

QCoro::Task<Json> ConfigApi::site() { return dataOf(kSitePath, QStringLiteral("Invalid site config response: ")); }

}  // namespace vosk

/*
 * Posts the platform and build number as JSON and copies the "data" object out of the reply. A
 * client that is gone, or a reply of another shape, ends in StateError; the HTTP status is not
 * looked at here.
 */
#include "app/vpn/core_config_api.h"

#include "app/foundation/state_error.h"
#include "app/service/transport/api_client.h"

#include <nlohmann/json.hpp>

namespace vosk {

CoreConfigApi::CoreConfigApi(ApiClient* client) : client_(client) {}

QCoro::Task<nlohmann::ordered_json> CoreConfigApi::fetch(QString platform, qint64 build) {
  QPointer<ApiClient> client = client_;
  if (!client) throw StateError(QStringLiteral("core-config: no API client"));
  Json body = Json::object();
  body["platform"] = platform.toStdString();
  body["build"] = build;
  const QString path = QString::fromLatin1(kFetchPath);
  const HttpResponse response = co_await client->post(path, std::move(body));
  // find() is tried on an object only; any other body gets end() and is refused by the test below.
  const auto data = response.body.is_object() ? response.body.find("data") : response.body.end();
  if (!response.body.is_object() || data == response.body.end() || !data->is_object())
    throw StateError(QStringLiteral("Invalid core-config response: ") + QString::fromUtf8(response.raw));
  co_return Json(*data);
}

}  // namespace vosk

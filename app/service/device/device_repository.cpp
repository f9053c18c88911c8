/*
 * Lists the account's devices and removes one of them, both as POSTs through the main client. The
 * client is held weakly, and kick throws when it no longer exists.
 */
#include "app/service/device/device_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

DeviceRepository::DeviceRepository(ApiClient* api) : api_(api) {}

QCoro::Task<QList<Device>> DeviceRepository::list() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kListPath), std::nullopt);
  const Json body = co_await std::move(reply);
  co_return ApiResponse::records<Device>(ApiResponse::dataList(body), [](const Json& e) { return Device::fromJson(e); });
}

QCoro::Task<bool> DeviceRepository::kick(QString deviceId, std::optional<QString> managementToken) {
  QPointer<ApiClient> api = api_;
  if (!api) throw std::runtime_error("no API client");
  Json body = Json::object();
  body["device_id"] = deviceId.toStdString();
  HttpHeaders headers;
  RequestExtras extras;
  // An empty token counts as none. The header and the extras flag are set together; without a
  // token both stay unset and the request goes out under the session.
  if (managementToken && !managementToken->isEmpty()) {
    headers.set("Authorization", QStringLiteral("Bearer ") + *managementToken);
    extras.set(extra::appMgmtToken, true);
  }
  QCoro::Task<HttpResponse> request = api->post(QString::fromLatin1(kKickPath), HttpBody(std::move(body)), headers, extras);
  const HttpResponse response = co_await std::move(request);
  co_return ApiResponse::dataIsTrue(response.body);
}

}  // namespace vosk

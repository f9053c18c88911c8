/*
 * Sends the logout request through the shared API client and reports whether the service confirmed
 * it.
 */
#include "app/service/device_api.h"

#include "app/service/api_client.h"

namespace vosk {

DeviceApi::DeviceApi(ApiClient* client) : client_(client) {}

QCoro::Task<bool> DeviceApi::logout() {
  QPointer<ApiClient> client = client_;
  if (!client) co_return false;
  const HttpResponse response = co_await client->post(QString::fromLatin1(kLogoutPath), std::monostate{});
  const Json& body = response.body;
  if (!body.is_object()) co_return false;
  const auto it = body.find("data");
  // Only a boolean true counts; a missing "data", 1 or "true" gives false.
  co_return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace vosk

/*
 * Posts the sign-out of this device and reduces the reply to a boolean; with the client already
 * destroyed it answers false without sending anything.
 */
#include "app/service/device/device_api.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"

namespace vosk {

DeviceApi::DeviceApi(ApiClient* client) : client_(client) {}

QCoro::Task<bool> DeviceApi::logout() {
  QPointer<ApiClient> client = client_;
  if (!client) co_return false;
  const HttpResponse response = co_await client->post(QString::fromLatin1(kLogoutPath), std::monostate{});
  co_return ApiResponse::dataIsTrue(response.body);
}

}  // namespace vosk

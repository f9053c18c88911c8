/*
 * Fetches the device list with a single POST and turns the records of the reply into Device
 * values; an exception from the request passes through to the caller.
 */
#include "app/service/device_repository.h"

#include "app/service/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/page_reader.h"

namespace vosk {

DeviceRepository::DeviceRepository(ApiClient* api) : api_(api) {}

QCoro::Task<QList<Device>> DeviceRepository::list() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kListPath), std::nullopt);
  const Json body = co_await std::move(reply);
  co_return ApiResponse::records<Device>(ApiResponse::dataList(body), [](const Json& e) { return Device::fromJson(e); });
}

}  // namespace vosk

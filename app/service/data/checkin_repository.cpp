/*
 * Posts the two check-in requests through PageReader and turns the reply's `data` into a model, so
 * that CheckinService works with typed values and sees a failed request as an exception.
 */
#include "app/service/data/checkin_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

CheckinRepository::CheckinRepository(ApiClient* api) : api_(api) {}

QCoro::Task<CheckinStatus> CheckinRepository::status() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kStatusPath), std::nullopt);
  const Json body = co_await std::move(reply);
  // A reply that is not an object gets end() instead of a lookup, and the next line tests
  // is_object() again before it touches the iterator.
  const auto it = body.is_object() ? body.find("data") : body.end();
  if (!body.is_object() || it == body.end() || !it->is_object()) co_return CheckinStatus{};
  co_return CheckinStatus::fromJson(*it);
}

QCoro::Task<CheckinReward> CheckinRepository::checkIn() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kCheckInPath), std::nullopt);
  const Json body = co_await std::move(reply);
  const auto it = body.is_object() ? body.find("data") : body.end();
  if (!body.is_object() || it == body.end()) co_return CheckinReward{};
  co_return CheckinReward::fromJson(*it);
}

}  // namespace vosk

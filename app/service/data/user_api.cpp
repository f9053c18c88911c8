#include "app/service/data/user_api.h"

#include "app/service/api_client.h"
#include "app/service/models/api_response.h"

namespace vosk {

QCoro::Task<Json> UserApi::info() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kInfoPath), HttpBody{});
  co_return ApiResponse::dataMap(response.body);
}

QCoro::Task<Json> UserApi::subscription() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kSubscribePath), HttpBody{});
  co_return ApiResponse::dataMap(response.body);
}

QCoro::Task<Json> UserApi::stats() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kStatPath), HttpBody{});
  co_return ApiResponse::dataList(response.body);
}

QCoro::Task<void> UserApi::newPeriod() {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kNewPeriodPath), HttpBody{});
  Q_UNUSED(response);
}

}  // namespace vosk

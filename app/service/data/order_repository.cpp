#include "app/service/data/order_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

OrderRepository::OrderRepository(ApiClient* api) : api_(api) {}

QCoro::Task<ListPage<Order>> OrderRepository::fetchPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<Order>::fromBody(body, [](const Json& e) { return Order::fromJson(e); });
}

}  // namespace vosk

#pragma once
#include "app/service/models/list_page.h"
#include "app/service/models/order.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The user's orders, page by page.
class OrderRepository {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/order/fetch";

  explicit OrderRepository(ApiClient* api);
  QCoro::Task<ListPage<Order>> fetchPage(int page);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

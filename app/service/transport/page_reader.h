#pragma once
// The shared way of the list requests: post a body and treat a reply without body as the empty
// object. Pages are read with ListPage::fromBody.
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

class ApiClient;

class PageReader {
 public:
  static constexpr int kPageSize = 10;

  // POSTs body (none: no body) and answers the reply body; the empty object when it has none.
  static QCoro::Task<Json> post(ApiClient* api, QString path, std::optional<Json> body);
  // {"current": page, "page_size": size}, both integers.
  static Json pageBody(int page, int pageSize = kPageSize);
};

}  // namespace vosk

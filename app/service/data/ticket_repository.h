#pragma once
#include "app/service/models/list_page.h"
#include "app/service/models/ticket.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The user's support tickets, page by page.
class TicketRepository {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/ticket/fetch";

  explicit TicketRepository(ApiClient* api);
  QCoro::Task<ListPage<Ticket>> fetchPage(int page);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

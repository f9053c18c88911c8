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
  static constexpr const char* kWithdrawPath = "/api/v1/app/ticket/withdraw";

  explicit TicketRepository(ApiClient* api);
  QCoro::Task<ListPage<Ticket>> fetchPage(int page);
  // A commission withdrawal, filed by the service as a ticket; whether the reply's data is true.
  QCoro::Task<bool> withdraw(QString method, QString account, qint64 cents);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

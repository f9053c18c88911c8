#pragma once
#include "app/service/models/list_page.h"
#include "app/service/models/ticket.h"
#include "app/service/models/ticket_message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

namespace vosk {

class ApiClient;

// One ticket as its conversation shows it: the ticket (none when the reply holds no ticket)
// and its messages in server order.
struct TicketDetail {
  std::optional<Ticket> ticket;
  QList<TicketMessage> messages;
};

// The user's support tickets: the list page by page, one ticket's conversation, and filing,
// answering and closing a ticket.
class TicketRepository {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/ticket/fetch";
  static constexpr const char* kWithdrawPath = "/api/v1/app/ticket/withdraw";
  static constexpr const char* kSavePath = "/api/v1/app/ticket/save";
  static constexpr const char* kReplyPath = "/api/v1/app/ticket/reply";
  static constexpr const char* kClosePath = "/api/v1/app/ticket/close";

  explicit TicketRepository(ApiClient* api);
  QCoro::Task<ListPage<Ticket>> fetchPage(int page);
  // The yes/no requests answer whether the reply's `data` is true.
  QCoro::Task<bool> create(QString subject, QString message, int level);
  QCoro::Task<TicketDetail> detail(qint64 id);
  QCoro::Task<bool> reply(qint64 id, QString message);
  QCoro::Task<bool> close(qint64 id);
  // A commission withdrawal, filed by the service as a ticket; whether the reply's data is true.
  QCoro::Task<bool> withdraw(QString method, QString account, qint64 cents);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk

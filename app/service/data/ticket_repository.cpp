#include "app/service/data/ticket_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

TicketRepository::TicketRepository(ApiClient* api) : api_(api) {}

QCoro::Task<ListPage<Ticket>> TicketRepository::fetchPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<Ticket>::fromBody(body, [](const Json& e) { return Ticket::fromJson(e); });
}

}  // namespace vosk

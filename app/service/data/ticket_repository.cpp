#include "app/service/data/ticket_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

TicketRepository::TicketRepository(ApiClient* api) : api_(api) {}

QCoro::Task<ListPage<Ticket>> TicketRepository::fetchPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<Ticket>::fromBody(body, [](const Json& e) { return Ticket::fromJson(e); });
}

QCoro::Task<bool> TicketRepository::withdraw(QString method, QString account, qint64 cents) {
  Json request = Json::object();
  request["withdraw_method"] = method.toStdString();
  request["withdraw_account"] = account.toStdString();
  request["amount"] = cents;
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kWithdrawPath), std::move(request));
  const Json body = co_await std::move(reply);
  co_return ApiResponse::dataIsTrue(body);
}

}  // namespace vosk

/*
 * Turns ticket actions into JSON posts and their replies into models or a yes/no answer. Each
 * method builds a request body, awaits PageReader::post and reads the returned body. Nothing is
 * cached here, and request failures are not caught, so they reach the caller.
 */
#include "app/service/data/ticket_repository.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

TicketRepository::TicketRepository(ApiClient* api) : api_(api) {}

// Shares its path with detail(); the body decides what is asked for, a page here and a ticket id
// there.
QCoro::Task<ListPage<Ticket>> TicketRepository::fetchPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<Ticket>::fromBody(body, [](const Json& e) { return Ticket::fromJson(e); });
}

QCoro::Task<bool> TicketRepository::withdraw(QString method, QString account, qint64 cents) {
  Json request = Json::object();
  request["withdraw_method"] = method.toStdString();
  request["withdraw_account"] = account.toStdString();
  // The amount goes out as an integer number of cents, so 12.50 is sent as 1250.
  request["amount"] = cents;
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kWithdrawPath), std::move(request));
  const Json body = co_await std::move(reply);
  co_return ApiResponse::dataIsTrue(body);
}

QCoro::Task<bool> TicketRepository::create(QString subject, QString message, int level) {
  Json body{{"subject", subject.toStdString()}, {"message", message.toStdString()}, {"level", level}};
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kSavePath), std::move(body));
  co_return ApiResponse::dataIsTrue(co_await std::move(reply));
}

QCoro::Task<TicketDetail> TicketRepository::detail(qint64 id) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), Json{{"id", id}});
  const Json body = co_await std::move(reply);
  TicketDetail detail;
  const Json* data = JsonRead::find(body, "data");
  // An empty object counts as no ticket, just like a missing or non-object `data`; the result then
  // has neither ticket nor messages.
  if (!data || !data->is_object() || data->empty()) co_return detail;
  // A member of the wrong type makes the record unreadable: the conversation shows no ticket.
  try {
    // Only JsonTypeError is absorbed, and the messages below are still read, so a result can hold
    // messages without a ticket.
    detail.ticket = Ticket::fromJson(*data);
  } catch (const JsonTypeError&) {
  }
  const Json* messages = JsonRead::find(*data, "message");
  if (messages && messages->is_array())
    for (const Json& m : *messages) {
      // Elements that are no objects are skipped before parsing, and the try sits inside the loop
      // so that one bad message costs only itself.
      if (!m.is_object()) continue;
      try {
        detail.messages.append(TicketMessage::fromJson(m));
      } catch (const JsonTypeError&) {
        // A message whose text is no text is left out; the rest of the conversation shows.
      }
    }
  co_return detail;
}

QCoro::Task<bool> TicketRepository::reply(qint64 id, QString message) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kReplyPath),
                                             Json{{"id", id}, {"message", message.toStdString()}});
  // False means the request went through but `data` was not true; a failed request throws instead.
  co_return ApiResponse::dataIsTrue(co_await std::move(reply));
}

QCoro::Task<bool> TicketRepository::close(qint64 id) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kClosePath), Json{{"id", id}});
  co_return ApiResponse::dataIsTrue(co_await std::move(reply));
}

}  // namespace vosk

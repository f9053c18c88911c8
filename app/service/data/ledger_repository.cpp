/*
 * Reads the three ledgers one page at a time. Each method posts the page number to its own path,
 * awaits the body and lets ListPage::fromBody build the entries with that ledger's own fromJson.
 * The methods share only the client pointer and keep no page state, so the caller decides which
 * page comes next and may ask for pages in any order.
 */
#include "app/service/data/ledger_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

LedgerRepository::LedgerRepository(ApiClient* api) : api_(api) {}

QCoro::Task<ListPage<BalanceLogEntry>> LedgerRepository::balancePage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kBalancePath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<BalanceLogEntry>::fromBody(body, [](const Json& e) { return BalanceLogEntry::fromJson(e); });
}

QCoro::Task<ListPage<CommissionLogEntry>> LedgerRepository::commissionPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kCommissionPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<CommissionLogEntry>::fromBody(body, [](const Json& e) { return CommissionLogEntry::fromJson(e); });
}

QCoro::Task<ListPage<TrafficLogEntry>> LedgerRepository::trafficPage(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kTrafficPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<TrafficLogEntry>::fromBody(body, [](const Json& e) { return TrafficLogEntry::fromJson(e); });
}

}  // namespace vosk

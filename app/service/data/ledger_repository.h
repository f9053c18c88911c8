/*
 * Declares a reader for three paged logs that remembers no position: each method pairs one path
 * with one entry type and gives back a single ListPage.
 */
#pragma once
#include "app/service/models/balance_log_entry.h"
#include "app/service/models/commission_log_entry.h"
#include "app/service/models/traffic_log_entry.h"
#include "app/service/models/list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The balance and commission ledgers and the traffic log, page by page.
class LedgerRepository {
 public:
  static constexpr const char* kBalancePath = "/api/v1/app/balanceLog/fetch";
  static constexpr const char* kCommissionPath = "/api/v1/app/commissionLog/fetch";
  static constexpr const char* kTrafficPath = "/api/v1/app/stat/getTrafficLog";

  explicit LedgerRepository(ApiClient* api);
  QCoro::Task<ListPage<BalanceLogEntry>> balancePage(int page);
  QCoro::Task<ListPage<CommissionLogEntry>> commissionPage(int page);
  QCoro::Task<ListPage<TrafficLogEntry>> trafficPage(int page);

 private:
  // Not owned; QPointer becomes null by itself once the client object is destroyed, instead of
  // dangling.
  QPointer<ApiClient> api_;
};

}  // namespace vosk

/*
 * Serves the balance ledger, the commission ledger and the traffic log as pages of three arrays in
 * one store document. Seeding builds all three together and runs before the routes are added. Each
 * request reads the store again, so later changes to the document show up in the next page.
 */
#include "sim/provider/routes/ledger_routes.h"

#include <algorithm>

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void LedgerRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("ledgers"));
  if (doc.is_object() && doc.contains("balance")) return;
  const qint64 now = server.nowSec();
  const char* balanceTypes[] = {"recharge", "order_deduct", "giftcard", "commission_transfer", "order_refund"};
  json balance = json::array();
  long long after = 0;
  for (int i = 0; i < 25; ++i) {
    // The second of every five rows is a deduction, and the running sum links the rows: 2000, then
    // -1500 leaves 500, then 2020 gives 2520.
    const long long amount = (i % 5 == 1) ? -1500 : 2000 + i * 10;
    const long long before = after;
    after += amount;
    balance.push_back({{"id", 1000 + i},
                       {"type", balanceTypes[i % 5]},
                       {"amount", amount},
                       {"balance_before", before},
                       {"balance_after", after},
                       {"ref_type", "order"},
                       {"ref_id", 5000 + i},
                       {"remark", i % 4 == 0 ? "" : "demo entry"},
                       {"created_at", now - (25 - i) * 43200}});
  }
  const char* commissionTypes[] = {"earn", "withdraw", "withdraw_refund", "transfer", "admin_adjust"};
  json commission = json::array();
  for (int i = 0; i < 12; ++i)
    commission.push_back({{"id", 2000 + i},
                          {"type", commissionTypes[i % 5]},
                          {"change", i % 5 == 0 ? 350 : -200},
                          {"ref_type", "order"},
                          {"ref_id", i % 3 == 0 ? json("") : json(7000 + i)},
                          {"trade_no", "T2026" + std::to_string(100000 + i)},
                          {"order_amount", 3500},
                          {"get_amount", 350},
                          {"created_at", now - (12 - i) * 86400}});
  // Most days at one rate; every third day also through servers at 1.5 and 2 (a breakdown).
  json traffic = json::array();
  const char* rates[] = {"1", "1.5", "2"};
  // Days run backwards from yesterday, so this array is already newest first and is not reversed
  // below. Three days make 1 + 3 + 1 = 5 rows, so the 30 rows cover 18 days. The rows of one day
  // share record_at, and server_rate comes as a number or as text.
  for (int day = 0, made = 0; made < 30; ++day) {
    const int records = day % 3 == 1 ? 3 : 1;
    for (int r = 0; r < records && made < 30; ++r, ++made)
      traffic.push_back({{"u", 1024LL * 1024 * (5 + made)},
                         {"d", 1024LL * 1024 * (50 + 7 * made) / (r + 1)},
                         {"record_at", now - (day + 1) * 86400},
                         {"server_rate", records == 1 ? (day % 4 == 0 ? json("1.5") : json(1)) : json(rates[r])}});
  }
  // Newest first, as the service lists them.
  std::reverse(balance.begin(), balance.end());
  std::reverse(commission.begin(), commission.end());
  doc = {{"balance", balance}, {"commission", commission}, {"traffic", traffic}};
  server.saveStore(QStringLiteral("ledgers"));
}

static void pagedRoute(ProviderServer& server, const char* path, const char* key) {
  // The handler keeps the key pointer and a reference to the server, so the key must outlive the
  // route, as a literal does, and so must the server.
  server.route(QString::fromLatin1(path), [&server, key](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("ledgers")), key), ctx.body);
  });
}

void LedgerRoutes::install(ProviderServer& server) {
  seed(server);
  pagedRoute(server, kBalancePath, "balance");
  pagedRoute(server, kCommissionPath, "commission");
  pagedRoute(server, kTrafficPath, "traffic");
}

}  // namespace vosk::sim

#include "sim/provider/routes/order_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void OrderRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("orders"));
  if (doc.is_object() && doc.contains("orders")) return;
  const qint64 now = server.nowSec();
  json plans = json::array({
      {{"id", 1}, {"name", "Basic"}, {"month_price", 1500}, {"quarter_price", 4200}, {"year_price", 15000},
       {"transfer_enable", 100}, {"show", true}, {"content", "<p>100 GB a month</p>"}},
      {{"id", 2}, {"name", "Pro"}, {"month_price", 3000}, {"quarter_price", 8400}, {"year_price", 30000},
       {"transfer_enable", 500}, {"show", true}, {"content", "<p>500 GB a month, all regions</p>"}},
  });
  json orders = json::array();
  for (int i = 0; i < 14; ++i)
    orders.push_back({{"trade_no", "T2026" + std::to_string(200000 + i)},
                      {"plan_id", 1 + i % 2},
                      {"period", i % 3 == 0 ? "year_price" : "month_price"},
                      {"total_amount", i % 2 ? 3000 : 1500},
                      {"status", i == 0 ? 0 : 3},
                      {"type", i % 4 == 0 ? 1 : 2},
                      {"plan", {{"name", i % 2 ? "Pro" : "Basic"}}},
                      {"payment_name", "Balance"},
                      {"created_at", now - i * 30 * 86400},
                      {"paid_at", i == 0 ? json(nullptr) : json(now - i * 30 * 86400 + 60)}});
  doc = {{"orders", orders}, {"plans", plans}};
  server.saveStore(QStringLiteral("orders"));
}

void OrderRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kOrdersPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("orders")), "orders"), ctx.body);
  });
  server.route(QString::fromLatin1(kPlansPath), [&server](RouteContext&) {
    return RouteReply::data(RoutePaging::listIn(server.store(QStringLiteral("orders")), "plans"));
  });
}

}  // namespace vosk::sim

#include "sim/provider/routes/plan_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;
constexpr int kVersion = 2;

json catalogue() {
  return json::array({
      {{"id", 1}, {"name", "Basic"}, {"sort", 1}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 1500}, {"quarter_price", 3900}, {"year_price", 12900}, {"reset_price", 590},
       {"transfer_enable", 100}, {"device_limit", 3}, {"show", true},
       {"content", "Everyday browsing and streaming in SD"}},
      {{"id", 2}, {"name", "Standard"}, {"sort", 2}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 2500}, {"quarter_price", 6900}, {"half_year_price", 12900}, {"year_price", 23900},
       {"reset_price", 990}, {"transfer_enable", 200}, {"device_limit", 5}, {"show", true},
       {"content", "HD streaming on five devices, every region"}},
      {{"id", 3}, {"name", "Pro"}, {"sort", 3}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 4500}, {"year_price", 42900}, {"two_year_price", 79900}, {"reset_price", 1990},
       {"transfer_enable", 1024}, {"device_limit", 8}, {"show", true},
       {"content", "1 TB a month and priority routes"}},
      {{"id", 4}, {"name", "Lifetime 500 GB"}, {"sort", 4}, {"renew", 0}, {"plan_type", 0},
       {"onetime_price", 29900}, {"transfer_enable", 500}, {"device_limit", 3}, {"show", true},
       {"content", "500 GB that never expire"}},
      {{"id", 5}, {"name", "Partner Silver"}, {"sort", 5}, {"renew", 1}, {"plan_type", 1},
       {"onetime_price", 19900}, {"promoter_discount", 10}, {"promoter_commission_rate", 20}, {"show", true},
       {"content", "10% off every plan, 20% commission on invitations"}},
  });
}

}  // namespace

void PlanRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("plans"));
  if (doc.is_object() && doc.value("version", 0) >= kVersion && doc.contains("plans")) return;
  doc = {{"version", kVersion}, {"plans", catalogue()}};
  server.saveStore(QStringLiteral("plans"));
}

const json* PlanRoutes::plan(ProviderServer& server, long long id) {
  const json& doc = server.store(QStringLiteral("plans"));
  if (!doc.is_object() || !doc.contains("plans") || !doc["plans"].is_array()) return nullptr;
  for (const json& p : doc["plans"])
    if (p.is_object() && p.value("id", -1LL) == id) return &p;
  return nullptr;
}

void PlanRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kFetchPath), [&server](RouteContext&) {
    return RouteReply::data(RoutePaging::listIn(server.store(QStringLiteral("plans")), "plans"));
  });
}

}  // namespace vosk::sim

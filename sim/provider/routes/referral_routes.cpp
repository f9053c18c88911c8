#include "sim/provider/routes/referral_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void ReferralRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("referral"));
  if (doc.is_object() && doc.contains("codes")) return;
  const qint64 now = server.nowSec();
  json codes = json::array({{{"id", 1}, {"code", "VOSKDEMO"}, {"pv", 42}, {"reg_count", 7}, {"paid_count", 3},
                             {"commission_sum", 1050}, {"created_at", now - 90 * 86400}}});
  json details = json::array();
  for (int i = 0; i < 13; ++i)
    details.push_back({{"id", 300 + i}, {"invite_code", " VOSKDEMO "}, {"order_amount", 3500},
                       {"get_amount", 350}, {"created_at", now - i * 5 * 86400}});
  doc = {{"codes", codes}, {"stat", json::array({7, 3, 4, 10, 1050})}, {"details", details}};
  server.saveStore(QStringLiteral("referral"));
}

void ReferralRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kCodesPath), [&server](RouteContext&) {
    const json& doc = server.store(QStringLiteral("referral"));
    return RouteReply::data({{"codes", RoutePaging::listIn(doc, "codes")}, {"stat", doc.value("stat", json::array())}});
  });
  server.route(QString::fromLatin1(kDetailsPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("referral")), "details"), ctx.body);
  });
}

}  // namespace vosk::sim

#include "sim/provider/routes/ticket_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void TicketRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("tickets"));
  if (doc.is_object() && doc.contains("tickets")) return;
  const qint64 now = server.nowSec();
  const char* subjects[] = {"Cannot connect from the office", "Refund request", "Slow speed in the evening",
                            "How do I change my e-mail?", "Payment not credited"};
  json list = json::array();
  for (int i = 0; i < 23; ++i)
    list.push_back({{"id", 100 + 23 - i},
                    {"subject", std::string(subjects[i % 5])},
                    {"level", i % 3},
                    {"status", i < 3 ? 0 : 1},
                    {"reply_status", i % 2},
                    {"created_at", now - (i + 1) * 3 * 86400},
                    {"updated_at", now - (i + 1) * 2 * 86400}});
  doc = {{"tickets", list}};
  server.saveStore(QStringLiteral("tickets"));
}

void TicketRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kFetchPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("tickets")), "tickets"), ctx.body);
  });
}

}  // namespace vosk::sim

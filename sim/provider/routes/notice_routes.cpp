#include "sim/provider/routes/notice_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void NoticeRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("notices"));
  if (doc.is_object() && doc.contains("notices")) return;
  const qint64 now = server.nowSec();
  json list = json::array();
  const char* titles[] = {"Welcome to VoskVPN", "Scheduled maintenance", "New nodes in Asia",
                          "Holiday offer", "Client update available", "Service terms updated"};
  for (int i = 0; i < 6; ++i) {
    const std::string title = titles[i];
    list.push_back({{"id", 6 - i},
                    {"title", title},
                    {"content", "<h3>" + title + "</h3><p>Dear user,</p><p>" + title +
                                    ". See <a href=\"https://example.invalid/notice\">details</a>.</p>"
                                    "<ul><li>first point</li><li>second point</li></ul>"},
                    {"img_url", nullptr},
                    {"tags", json::array({i == 1 ? "urgent" : "general"})},
                    {"created_at", now - i * 86400},
                    {"updated_at", now - i * 86400}});
  }
  doc = {{"notices", list}};
  server.saveStore(QStringLiteral("notices"));
}

void NoticeRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kFetchPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("notices")), "notices"), ctx.body, 50);
  });
}

}  // namespace vosk::sim

/*
 * Records each reported TV in a store document under its `tv_id`, so a later report with the same
 * id replaces the earlier entry.
 */
#include "sim/provider/routes/tv_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

void TvRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kReportPath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    const nlohmann::json& b = ctx.body;
    auto text = [&b](const char* key) { return b.is_object() && b.contains(key) && b[key].is_string() && !b[key].get<std::string>().empty(); };
    // Also turns away a body that is not an object, which the checks on the optional fields below
    // rely on.
    if (!text("tv_id") || !text("channel"))
      return RouteReply::error(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("tv_id and channel are required"), 422);
    for (const char* optional : {"tv_version", "tv_model", "tv_os"})
      if (b.contains(optional) && !b[optional].is_string())
        return RouteReply::error(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("%1 must be text").arg(QLatin1String(optional)), 422);
    nlohmann::json& doc = server.store(QStringLiteral("tv_devices"));
    if (!doc.is_object()) doc = nlohmann::json::object();
    // Copies the whole body, so fields not checked above are kept too. The account and the time
    // are set after the copy and therefore win over members of the same name sent by the client.
    nlohmann::json entry = b;
    entry["account"] = RoutePaging::accountOf(ctx);
    entry["reported_at"] = server.nowSec();
    doc[b["tv_id"].get<std::string>()] = entry;
    server.saveStore(QStringLiteral("tv_devices"));
    return RouteReply::data(true);
  }));
}

}  // namespace vosk::sim

/*
 * Answers a client IP lookup with a country code, reading the map and the fallback on each
 * request, so changes to either apply from the next lookup.
 */
#include "sim/provider/routes/region_routes.h"

#include "sim/provider/provider_server.h"

namespace vosk::sim {

RegionRoutes::RegionRoutes(ProviderServer& server) {
  countries.insert(QStringLiteral("203.0.113.86"), QStringLiteral("CN"));
  // The handler keeps `this`, so the object must stay at its address for as long as the route can
  // be called.
  server.route(QString::fromLatin1(kGeoResolvePath), [this](RouteContext& ctx) {
    const QString ip = ctx.body.is_object() && ctx.body.contains("ip") && ctx.body["ip"].is_string()
                           ? QString::fromStdString(ctx.body["ip"].get<std::string>())
                           : QString();
    if (ip.isEmpty()) return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("ip required"), 400);
    nlohmann::json data = nlohmann::json::object();
    const QString country = countries.value(ip, fallback);
    if (!country.isEmpty()) data["country"] = country.toStdString();
    return RouteReply::data(data);
  });
}

}  // namespace vosk::sim

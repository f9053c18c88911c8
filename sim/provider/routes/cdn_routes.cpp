/*
 * Hands out CDN address ranges and collects client reports, both for signed-in accounts, and
 * serves a filler download that needs no account. The "cdn" store holds the providers and reports;
 * seed() gives both their array shape before the routes use them, and nothing here saves that
 * store.
 */
#include "sim/provider/routes/cdn_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

#include <QUrlQuery>

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// Each /28 covers 16 addresses, so the first range ends in .0 to .15 and contains the blocked .13.
// The test URL asks for 20 MiB.
json demoProviders() {
  return json::array({{{"key", "cloudflare"},
                       {"cidrs", json::array({"127.0.80.0/28", "127.0.80.64/28"})},
                       {"blocked_ips", json::array({"127.0.80.13"})},
                       {"speed_test_url", "http://speed.cdn.test/__down?bytes=20971520"}}});
}

}  // namespace

void CdnRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kIpRangesPath), [&server](RouteContext& ctx) {
    RouteReply refusal;
    if (!Accounts::userFor(server, ctx, &refusal)) return refusal;
    return RouteReply::data({{"providers", providers(server)}});
  });
  server.route(QString::fromLatin1(kReportPath), [&server](RouteContext& ctx) {
    RouteReply refusal;
    if (!Accounts::userFor(server, ctx, &refusal)) return refusal;
    // The body is appended unchanged, which relies on "reports" being an array.
    server.store(QStringLiteral("cdn"))["reports"].push_back(ctx.body);
    return RouteReply::data(nullptr);
  });
  server.rawRoute(QString::fromLatin1(kDownloadPath), &CdnRoutes::download);
}

void CdnRoutes::seed(ProviderServer& server) {
  json& cdn = server.store(QStringLiteral("cdn"));
  if (!cdn.is_object()) cdn = json::object();
  // Existing providers are kept; only a missing or malformed list is replaced.
  if (!cdn.contains("providers") || !cdn["providers"].is_array()) cdn["providers"] = demoProviders();
  if (!cdn.contains("reports") || !cdn["reports"].is_array()) cdn["reports"] = json::array();
}

HttpResponse CdnRoutes::download(const HttpRequest& request) {
  HttpResponse r;
  const QUrlQuery query(QString::fromLatin1(request.query));
  bool ok = false;
  long long bytes = query.queryItemValue(QStringLiteral("bytes")).toLongLong(&ok);
  // Missing, unreadable or negative sizes become 1 MiB, while 0 gives an empty body. The cap
  // applies before the narrowing to int.
  if (!ok || bytes < 0) bytes = 1'048'576;
  r.contentType = "application/octet-stream";
  r.body = QByteArray(int(std::min(bytes, kMaxDownload)), 'x');
  return r;
}

// The reference is writable, and changes show in the next reply.
json& CdnRoutes::providers(ProviderServer& server) { return server.store(QStringLiteral("cdn"))["providers"]; }

const json& CdnRoutes::reports(ProviderServer& server) { return server.store(QStringLiteral("cdn"))["reports"]; }

}  // namespace vosk::sim

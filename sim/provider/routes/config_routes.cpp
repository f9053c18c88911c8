/*
 * Serves the remote configuration from the server's "config" store, plus one fixed icon.
 * Installing first fills in the top-level keys the store lacks, then registers handlers that look
 * the store up again for each request, so an edit to the store shows in the next reply. The
 * handlers hold the server by reference and must not be called after it is gone.
 */
#include "sim/provider/routes/config_routes.h"

#include <QByteArray>

#include "sim/provider/provider_server.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// Flags come as true, "1" and 1, and quick_links is JSON text inside a string while rule_sets is a
// real array, so a client reading this bundle has to accept each of these forms.
json demoBundle() {
  return {{"app.connection.speedtest_url", "http://127.0.0.1/speedtest/10mb.bin"},
          {"app.connection.quick_links",
           R"([{"name":"Help centre","url":"https://help.vosk.test"},{"name":"Status","url":"https://status.vosk.test"}])"},
          {"app.rule_sets",
           // The direct addresses a client falls back to when the rule-set API fails: on the
           // loopback, where nothing answers, so a client under test never looks a name up.
           json::array({{{"tag", "geosite-cn"}, {"url", "https://127.0.0.1:1/geosite-cn.srs"}, {"version", 3}},
                        {{"tag", "geoip-cn"}, {"url", "https://127.0.0.1:1/geoip-cn.srs"}, {"version", 3}}})},
          {"app.brand.privacy_url", "https://vosk.test/privacy"},
          {"app.brand.tos_url", "https://vosk.test/terms"},
          {"app.brand.website_urls", {{"home", "https://vosk.test"}, {"blog", "https://blog.vosk.test"}}},
          {"app.feature.enable_auto_select", true},
          {"app.feature.enable_node_export", "1"},
          {"app.feature.enable_cdn_optimize", false},
          {"app.feature.show_discount_label", 1}};
}

// Laid over the plain bundle for bundleFull: enable_cdn_optimize is false there and true here, so
// the full reply says true, and probe_hosts appears in the full reply only.
json demoFullExtras() {
  return {{"app.feature.enable_cdn_optimize", true}, {"app.connection.probe_hosts", json::array({"127.0.0.1"})}};
}

json demoSite() {
  return {{"is_email_verify", 1},
          {"is_invite_force", 0},
          {"is_anonymous_register", "1"},
          {"is_giftcard_enable", true},
          {"withdraw_close", 0},
          {"withdraw_limit_yuan", "100"},
          {"withdraw_methods", json::array({{{"value", "alipay"}, {"label", "Alipay"}}, "usdt"})},
          {"email_whitelist_suffix", json::array({"gmail.com", "outlook.com"})},
          {"website_url", "https://vosk.test"},
          {"app_default_region", "global"},
          {"client_ip_region", "JP"},
          {"plan_change_enable", 1},
          {"surplus_enable", true},
          {"currency_symbol", "¥"},
          {"urgent_notice", nullptr}};
}

// Returns a reference into the store, so what seed writes through it lands in the store itself.
json& config(ProviderServer& server) { return server.store(QStringLiteral("config")); }

// One 32 px icon for every domain: the quick links' icons come from here instead of a public
// favicon service, so a client pointed at this server never looks outside the loopback.
HttpResponse favicon(const HttpRequest&) {
  HttpResponse r;
  r.contentType = "image/png";
  r.body = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAU0lEQVR42u3XwQkAIAxD0U7j0A7gmnrzooJCaQr+QM95x8bskNJq9zy7iXfpEyaqfIuILl8QfwNU5RMBAAAAAAAAAAAAQA7gK04BkE+zFONUNc8HvXUOcH80HooAAAAASUVORK5CYII=");
  return r;
}

}  // namespace

void ConfigRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QStringLiteral("/api/v1/app/config/bundle"), [&server](RouteContext&) {
    return RouteReply::data({{"items", config(server)["bundle"]}});
  });
  server.route(QStringLiteral("/api/v1/app/config/bundleFull"), [&server](RouteContext&) {
    // A copy, because the merge below writes into it; merging into the stored bundle would make
    // the extras show up in the plain bundle reply too.
    json items = config(server)["bundle"];
    // A stored bundle that is no object is sent as it stands, since setting a text key on a list
    // or a string would throw.
    if (items.is_object())
      for (const auto& [key, value] : config(server)["bundle_full_extras"].items()) items[key] = value;
    return RouteReply::data({{"items", items}});
  });
  server.route(QStringLiteral("/api/v1/app/config/site"), [&server](RouteContext&) {
    return RouteReply::data(config(server)["site"]);
  });
  server.rawRoute(QString::fromLatin1(kFaviconPath), &favicon);
}

void ConfigRoutes::seed(ProviderServer& server) {
  json& c = config(server);
  // Setting a key needs an object, so a store of another type is replaced and its old content
  // dropped.
  if (!c.is_object()) c = json::object();
  bool changed = false;
  const auto fill = [&](const char* key, json value) {
    // Only the top-level key is tested: a stored bundle that lacks one flag is not topped up from
    // the demo, and a key holding null counts as present.
    if (c.contains(key)) return;
    c[key] = std::move(value);
    changed = true;
  };
  fill("bundle", demoBundle());
  fill("bundle_full_extras", demoFullExtras());
  fill("site", demoSite());
  if (changed) server.saveStore(QStringLiteral("config"));
}

}  // namespace vosk::sim

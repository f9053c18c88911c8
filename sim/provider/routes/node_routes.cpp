/*
 * Builds a demo list of proxy nodes, keeps it in a store with a version number, and answers the
 * node request of a signed-in client. Each stored node is turned into a public record at request
 * time, because its connection details are sealed under the key id in that request. Seeding has to
 * come before the route is used; later edits go through changeNodes, which keeps list and version
 * in step.
 */
#include "sim/provider/routes/node_routes.h"

#include "sim/provider/node_payload.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// Ports follow the ids: 9 places in 4 rounds give ids 1 to 36 and ports 24001 to 24036.
constexpr int kFirstPort = 24001;

json demoNodes(qint64 now) {
  const struct {
    const char* country;
    const char* city;
    bool v6;
    const char* cdn;
  } places[] = {{"JP", "Tokyo", true, nullptr},      {"SG", "Singapore", true, nullptr},
                {"DE", "Frankfurt", false, nullptr}, {"US", "Los Angeles", true, "cloudflare"},
                {"GB", "London", false, nullptr},    {"HK", "Hong Kong", false, nullptr},
                {"KR", "Seoul", true, nullptr},      {"NL", "Amsterdam", false, "cloudflare"},
                {"CA", "Toronto", false, nullptr}};
  const char* rates[] = {"1", "1", "1.5", "0.8"};
  json list = json::array();
  int id = 1;
  for (int round = 0; round < 4; ++round) {
    for (const auto& p : places) {
      char name[64];
      std::snprintf(name, sizeof name, "%s %02d", p.city, round + 1);
      // The round varies the nodes of one place. IPv6 is limited to the first two rounds and IPv6
      // ingress to the first, and the only offline nodes are ids 30 and 35, in the last round.
      json node = {{"id", id},
                   {"name", name},
                   {"country", p.country},
                   {"host", "127.0.0.1"},
                   {"port", kFirstPort + id - 1},
                   {"tag", "node-" + std::to_string(id)},
                   {"rate", rates[round]},
                   {"tags", round == 2 ? json::array({"streaming"}) : json::array()},
                   {"is_online", !(round == 3 && (id % 5 == 0))},
                   {"last_check_at", now - 60 * (id % 7)},
                   {"ipv6", p.v6 && round < 2},
                   {"ingress_v6", p.v6 && round == 0}};
      if (p.cdn && round == 1) node["cdn_provider"] = p.cdn;
      list.push_back(std::move(node));
      ++id;
    }
  }
  return list;
}

std::string textOf(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Host, port and tag leave the server only inside the sealed part. The value() defaults cover
// missing keys only: a stored value of the wrong type, such as text for ipv6, throws.
json publicNode(const json& n, const QString& keyId) {
  json out = json::object();
  for (const char* key : {"id", "name", "rate", "country", "tags", "is_online", "last_check_at", "cdn_provider"})
    if (n.contains(key)) out[key] = n[key];
  if (!out.contains("country") && n.contains("country_code")) out["country"] = n["country_code"];
  out["ipv4"] = true;
  out["ipv6"] = n.value("ipv6", false);
  out["ingress_v4"] = true;
  out["ingress_v6"] = n.value("ingress_v6", false);
  // The sealed payload goes through text and is parsed again, so that it ends up as a value of the
  // json type used here.
  out["sealed"] = json::parse(sealNodePayload(keyId, QString::fromStdString(n.value("host", std::string("127.0.0.1"))),
                                              n.value("port", 0), QString::fromStdString(n.value("tag", std::string())))
                                  .dump());
  return out;
}

RouteReply nodes(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  if (!Accounts::userFor(server, ctx, &refusal)) return refusal;
  const std::string keyId = textOf(ctx.body, "core_key_id");
  if (keyId.empty()) return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("core_key_id is required"));
  const std::string stack = textOf(ctx.body, "client_stack");
  const json& stored = server.store(QStringLiteral("nodes"))["nodes"];
  json all = json::array();
  json v6 = json::array();
  for (const json& n : stored) {
    if (!n.is_object()) continue;
    json node = publicNode(n, QString::fromStdString(keyId));
    // The IPv6 list takes its copy first, because the next line moves node away.
    if (node["ipv6"].get<bool>()) v6.push_back(node);
    all.push_back(std::move(node));
  }
  json data = json::object();
  // Only the exact text "v6" filters the list; a missing or other client_stack gets every node.
  if (stack == "v6" && v6.empty()) {
    data["nodes"] = std::move(all);
    data["meta"] = {{"stack_fallback", true}};
  } else {
    data["nodes"] = stack == "v6" ? std::move(v6) : std::move(all);
    data["meta"] = {{"stack_fallback", false}};
  }
  return RouteReply::data(std::move(data));
}

}  // namespace

void NodeRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QStringLiteral("/api/v1/app/subscribe/nodes"), [&server](RouteContext& ctx) { return nodes(server, ctx); });
}

void NodeRoutes::changeNodes(ProviderServer& server, const std::function<void(json& nodes)>& edit) {
  json& store = server.store(QStringLiteral("nodes"));
  edit(store["nodes"]);
  const json& version = store["version"];
  // The version may be stored as text or as an integer and is written back as text: "7" and 7 both
  // become "8". Text without a leading number counts as 0 and becomes "1".
  const long long current = version.is_string() ? std::atoll(version.get<std::string>().c_str())
                                                : (version.is_number_integer() ? version.get<long long>() : 0);
  store["version"] = std::to_string(current + 1);
  server.saveStore(QStringLiteral("nodes"));
}

void NodeRoutes::seed(ProviderServer& server) {
  json& nodes = server.store(QStringLiteral("nodes"));
  // A document without a nodes array is replaced as a whole, which also sets its version back to
  // "1".
  if (nodes.is_object() && nodes.contains("nodes") && nodes["nodes"].is_array()) return;
  nodes = {{"version", "1"}, {"nodes", demoNodes(server.nowSec())}};
  server.saveStore(QStringLiteral("nodes"));
}

}  // namespace vosk::sim

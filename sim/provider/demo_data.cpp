#include "sim/provider/demo_data.h"

#include "app/foundation/crypto.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_families.h"

namespace vosk::sim {

void DemoData::seed(ProviderServer& server) {
  using json = nlohmann::json;
  const qint64 now = server.nowSec();

  json& accounts = server.store(QStringLiteral("accounts"));
  if (!accounts.is_object() || !accounts.contains("users")) {
    // The demo password is made up on first start and kept in this local fixture file, which
    // only the developer running the stand-in reads.
    const std::string password = crypto::base64UrlEncode(crypto::randomBytes(9)).toStdString();
    accounts = {{"users",
                 json::array({{{"id", 1},
                               {"email", kDemoEmail},
                               {"password", password},
                               {"plan_name", "Demo"},
                               {"expired_at", now + 30 * 86400},
                               {"transfer_enable", 100LL * 1024 * 1024 * 1024},
                               {"u", 0},
                               {"d", 0},
                               {"balance", 0}}})}};
    server.saveStore(QStringLiteral("accounts"));
  }

  json& nodes = server.store(QStringLiteral("nodes"));
  if (!nodes.is_object() || !nodes.contains("nodes")) {
    const struct {
      int id;
      const char* name;
      const char* country;
      int port;
    } seeds[] = {{1, "Tokyo 01", "JP", 24001}, {2, "Singapore 01", "SG", 24002},
                 {3, "Frankfurt 01", "DE", 24003}, {4, "Los Angeles 01", "US", 24004}};
    json list = json::array();
    for (const auto& s : seeds)
      list.push_back({{"id", s.id},
                      {"name", s.name},
                      {"country_code", s.country},
                      {"host", "127.0.0.1"},
                      {"port", s.port},
                      {"tag", "node-" + std::to_string(s.id)}});
    nodes = {{"nodes", list}};
    server.saveStore(QStringLiteral("nodes"));
  }
  RouteFamilies::seedAll(server);
}

}  // namespace vosk::sim

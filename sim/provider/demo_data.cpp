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

  // Each API family fills in the demo data its routes serve.
  RouteFamilies::seed(server);
}

}  // namespace vosk::sim

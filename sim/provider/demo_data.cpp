/*
 * Seeding fills the accounts store only when it has no user list, then goes through the users: the
 * demo account is brought in line with its derived password and other accounts are upgraded where
 * needed. The store is written again only if a user changed, and the route families seed their own
 * data last. The password is recomputed from the key file on demand, so seeding and later callers
 * agree as long as that file stays the same.
 */
#include "sim/provider/demo_data.h"

#include "app/foundation/crypto.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/routes/route_families.h"

#include <QDir>
#include <QFile>

namespace vosk::sim {

void DemoData::seed(ProviderServer& server) {
  using json = nlohmann::json;
  const qint64 now = server.nowSec();

  json& accounts = server.store(QStringLiteral("accounts"));
  if (!accounts.is_object() || !accounts.contains("users")) {
    // The quota is 100 GiB, 107374182400 bytes; the LL suffix keeps the product from overflowing
    // int. Expiry lies 30 * 86400 = 2592000 seconds after the server's clock.
    accounts = {{"users",
                 json::array({{{"id", 1},
                               {"email", kDemoEmail},
                               {"plan_id", 2},
                               {"plan_name", "Standard"},
                               {"expired_at", now + 30 * 86400},
                               {"transfer_enable", 100LL * 1024 * 1024 * 1024},
                               {"u", 0},
                               {"d", 0},
                               {"balance", 5000}}})}};
    server.saveStore(QStringLiteral("accounts"));
  }
  bool changed = false;
  for (json& user : accounts["users"]) {
    if (!user.is_object()) continue;
    if (user.value("email", std::string()) == kDemoEmail) {
      // The demo account always answers to the password this folder derives, so the program
      // can print it at every start without keeping it anywhere in the clear.
      const std::string password = demoPassword(server).toStdString();
      // Verifying first avoids a rewrite at each start. An empty password, from a missing folder
      // or an unwritable key file, leaves the stored one as it is.
      if (!password.empty() && !AccountPasswords::verify(user, password)) {
        AccountPasswords::set(user, password);
        changed = true;
      }
    } else if (AccountPasswords::upgrade(user)) {
      changed = true;
    }
  }
  if (changed) server.saveStore(QStringLiteral("accounts"));

  // Each API family fills in the demo data its routes serve.
  RouteFamilies::seed(server);
}

QString DemoData::demoPassword(const ProviderServer& server) {
  if (server.dataDir().isEmpty()) return {};
  const QString path = QDir(server.dataDir()).filePath(QStringLiteral("demo.key"));
  QFile file(path);
  QByteArray seed;
  // Reading up to 64 bytes exposes a file that is too long: 40 bytes give size 40, fail the test
  // for 32 and are replaced.
  if (file.open(QIODevice::ReadOnly)) seed = file.read(64);
  file.close();
  if (seed.size() != 32) {
    seed = crypto::randomBytes(32);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    // Access is narrowed while the file is still empty, before the key goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(seed);
    file.close();
  }
  const QByteArray mac = crypto::hmacSha256(seed, QByteArray("demo-password:") + kDemoEmail);
  // Fourteen base64url characters carry 84 bits of the MAC.
  return QString::fromLatin1(crypto::base64UrlEncode(mac).left(14));
}

}  // namespace vosk::sim

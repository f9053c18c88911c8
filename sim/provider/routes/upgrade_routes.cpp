/*
 * Answers update checks from the "upgrade" store document and serves the installer that a check
 * points to. The document is read on each request, so a version or installer file set later shows
 * in the next check without installing the routes again. Checks and downloads take their bytes
 * from the same function, which is what makes the announced SHA-256 fit the download. The setters
 * change the document without saving it.
 */
#include "sim/provider/routes/upgrade_routes.h"

#include "sim/provider/provider_server.h"
#include "vosk_version.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

namespace vosk::sim {
namespace {

using json = nlohmann::json;

json& upgrade(ProviderServer& server) { return server.store(QStringLiteral("upgrade")); }

// Offers the version this program was built with, so a client of the same version sees no update
// until setLatestVersion names a higher one.
json demoOffer() {
  return {{"version", VOSK_VERSION_TEXT},
          {"min_version", "1.0.0"},
          {"official_web", "https://vosk.test/download"},
          {"changelog", json::array({{{"text", "Faster connections on start-up"}, {"highlight", true}},
                                     {{"text", "The tray menu lists nodes by country"}, {"highlight", false}},
                                     {{"text", "Fixes and polish"}, {"highlight", false}}})},
          {"artifacts", json::array({{{"type", "direct"}, {"served", true}, {"arch", "x64"}, {"format", "exe"}},
                                     {{"type", "pan"}, {"url", "https://pan.vosk.test/s/voskvpn"}}})}};
}

json demoTv() {
  return json::array({{{"channel", "stable"},
                       {"version", "2.3.0"},
                       {"min_version", "2.0.0"},
                       {"artifacts", json::array({{{"type", "direct"}, {"url", "https://vosk.test/tv/vosk-tv-2.3.0.apk"}}})}}});
}

// A part that is not a plain number counts as 0: "1.4-beta" gives 1 and 0. Empty text gives a
// single 0, so a check without a version counts as version 0.
QList<qint64> parts(const QString& version) {
  QList<qint64> out;
  for (const QString& part : version.trimmed().split(QLatin1Char('.'))) {
    bool ok = false;
    const qint64 n = part.toLongLong(&ok);
    out.append(ok ? n : 0);
  }
  return out;
}

}  // namespace

// Compares part by part as numbers, so 1.9 is older than 1.10, which a text comparison would get
// wrong. Missing parts count as 0: 1.2 and 1.2.0 are equal, and neither is older.
bool UpgradeRoutes::isOlder(const QString& current, const QString& latest) {
  const QList<qint64> a = parts(current);
  const QList<qint64> b = parts(latest);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qint64 x = i < a.size() ? a[i] : 0;
    const qint64 y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

// Falls back to a generated payload when no file is set or it cannot be opened. The line of 35
// bytes is repeated until 64 KiB is reached: 1873 times, 65555 bytes. The content is the same on
// every call, so its hash stays stable.
QByteArray UpgradeRoutes::installer(ProviderServer& server) {
  const json& store = upgrade(server);
  if (store.contains("installer_file") && store["installer_file"].is_string()) {
    QFile file(QString::fromStdString(store["installer_file"].get<std::string>()));
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  QByteArray payload;
  while (payload.size() < 64 * 1024) payload += "VoskVPN installer stand-in payload\n";
  return payload;
}

// Call this after seeding: on an empty store it would create `latest` with only a version, and
// seed would then keep that instead of adding the demo offer.
void UpgradeRoutes::setLatestVersion(ProviderServer& server, const QString& version) {
  upgrade(server)["latest"]["version"] = version.toStdString();
}

void UpgradeRoutes::setInstallerFile(ProviderServer& server, const QString& path) {
  upgrade(server)["installer_file"] = path.toStdString();
}

// Fills each member separately, so a store that holds only some of them keeps its values and gains
// the rest.
void UpgradeRoutes::seed(ProviderServer& server) {
  json& store = upgrade(server);
  if (!store.is_object()) store = json::object();
  if (!store.contains("latest")) store["latest"] = demoOffer();
  if (!store.contains("force_update")) store["force_update"] = false;
  if (!store.contains("tv")) store["tv"] = demoTv();
}

void UpgradeRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kCheckPath), [&server](RouteContext& ctx) {
    const json& store = upgrade(server);
    const QString current = ctx.body.is_object() && ctx.body.contains("current_version") && ctx.body["current_version"].is_string()
                                ? QString::fromStdString(ctx.body["current_version"].get<std::string>())
                                : QString();
    // A copy, so the address and hash worked out below go into the reply only and follow the
    // server's current base address on each check.
    json latest = store.contains("latest") ? store["latest"] : json::object();
    if (latest.is_object() && latest.contains("artifacts") && latest["artifacts"].is_array()) {
      const QByteArray bytes = installer(server);
      for (json& artifact : latest["artifacts"]) {
        // `served` marks an artifact this server delivers itself; it is removed from the reply and
        // replaced by a URL and hash. Other artifacts, such as the "pan" one, keep their own URL.
        if (!artifact.is_object() || !artifact.value("served", false)) continue;
        artifact.erase("served");
        artifact["url"] = (server.baseUrl() + QString::fromLatin1(kInstallerPath)).toStdString();
        artifact["sha256"] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
      }
    }
    const QString latestVersion = latest.is_object() && latest.contains("version") && latest["version"].is_string()
                                      ? QString::fromStdString(latest["version"].get<std::string>())
                                      : QString();
    json data = json::object();
    // A stored `has_update` overrides the version comparison, which allows either answer to be
    // forced whatever the client runs. Seeding doesn't set it, so the comparison decides by
    // default.
    data["has_update"] = store.contains("has_update") ? store["has_update"] : json(isOlder(current, latestVersion));
    data["force_update"] = store.value("force_update", json(false));
    data["current_version"] = current.toStdString();
    data["latest"] = latest;
    data["tv"] = store.value("tv", json::array());
    return RouteReply::data(data);
  });
  // The installer is read again for each download, so a configured file must stay unchanged
  // between a check and its download for the announced hash to match.
  server.rawRoute(QString::fromLatin1(kInstallerPath), [&server](const HttpRequest&) {
    HttpResponse response;
    response.contentType = "application/octet-stream";
    response.body = installer(server);
    return response;
  });
}

}  // namespace vosk::sim

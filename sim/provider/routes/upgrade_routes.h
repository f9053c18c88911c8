#pragma once
// upgrade/check and the installer download. The store "upgrade" holds the offer as the check
// answers it: `latest` (version, min_version, official_web, changelog, artifacts), `force_update`
// and `tv`; `has_update` is worked out per request from the client's `current_version`. A
// "direct" artifact marked `"served": true` gets this server's installer address and digest.
// The installer is the file named by the store's `installer_file`, else a small built-in payload.
// Tests write any shape of offer into the store; the program raises the latest version with
// --latest-version.
#include <QByteArray>
#include <QString>

namespace vosk::sim {

class ProviderServer;

class UpgradeRoutes {
 public:
  static constexpr const char* kCheckPath = "/api/v1/app/upgrade/check";
  static constexpr const char* kInstallerPath = "/downloads/VoskVPN_latest.exe";

  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);

  // The installer as served (the file, or the built-in payload when there is none).
  static QByteArray installer(ProviderServer& server);
  // Whether `current` is older than `latest`, comparing dotted whole numbers.
  static bool isOlder(const QString& current, const QString& latest);
  static void setLatestVersion(ProviderServer& server, const QString& version);
  static void setInstallerFile(ProviderServer& server, const QString& path);
};

}  // namespace vosk::sim

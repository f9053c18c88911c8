#pragma once
#include "app/foundation/app_enums.h"

#include <QString>
#include <optional>
#include <vector>

namespace vosk {

// How the application is shipped and updated on one platform channel. The records are
// constants of one table and are compared by identity.
struct AppDistribution {
  QString name;
  AppPlatform platform;
  QString store;
  QString appId;
  std::optional<QString> helperId;  // a separately installed privileged helper
  bool compat;
  bool helper;  // the channel ships that helper
  UpdateStrategy updateStrategy;

  // This build's channel.
  static constexpr const char* kChannel = "windows";

  static const std::vector<AppDistribution>& table();
  // The row of the channel; throws ArgumentError "unknown channel: <name>".
  static const AppDistribution& byName(const QString& name);
  static const AppDistribution& current();
  // One of the three app-store rows (ios_appstore, macos_appstore, android_playstore).
  static bool isAppStore(const AppDistribution& distribution);

  AppDistribution(const AppDistribution&) = delete;
  AppDistribution& operator=(const AppDistribution&) = delete;
  AppDistribution(AppDistribution&&) = default;
  AppDistribution(QString name, AppPlatform platform, QString store, QString appId, std::optional<QString> helperId,
                  bool compat, bool helper, UpdateStrategy updateStrategy);
};

}  // namespace vosk

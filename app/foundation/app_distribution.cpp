/*
 * Describes the channels the application ships through as a fixed table and picks this build's row
 * by its channel name. The rows are built once, on first use, and handed out by reference, so a
 * row's address serves as its identity. The store check relies on that and on the order of the
 * rows.
 */
#include "app/foundation/app_distribution.h"

#include "app/foundation/argument_error.h"

namespace vosk {
namespace {
const QString kAppId = QStringLiteral("com.voskvpn.voskvpn");
}

AppDistribution::AppDistribution(QString name, AppPlatform platform, QString store, QString appId,
                                 std::optional<QString> helperId, bool compat, bool helper,
                                 UpdateStrategy updateStrategy)
    : name(std::move(name)),
      platform(platform),
      store(std::move(store)),
      appId(std::move(appId)),
      helperId(std::move(helperId)),
      compat(compat),
      helper(helper),
      updateStrategy(updateStrategy) {}

const std::vector<AppDistribution>& AppDistribution::table() {
  static const std::vector<AppDistribution> rows = [] {
    std::vector<AppDistribution> t;
    // Room for all seven rows up front, so filling the table never moves the ones already in it.
    t.reserve(7);
    using P = AppPlatform;
    using U = UpdateStrategy;
    t.emplace_back(QStringLiteral("ios_appstore"), P::ios, QStringLiteral("appstore"), kAppId, std::nullopt, false,
                   false, U::appstore);
    t.emplace_back(QStringLiteral("macos_appstore"), P::macos, QStringLiteral("appstore"), kAppId, std::nullopt, true,
                   false, U::appstore);
    // The only row with a helper: its helper id is set and its helper flag is true, and the two
    // should change together.
    t.emplace_back(QStringLiteral("macos_developer_id"), P::macos, QStringLiteral("developer_id"), kAppId,
                   QStringLiteral("com.voskvpn.voskvpn.helper"), true, true, U::downloadAndRun);
    t.emplace_back(QStringLiteral("android_playstore"), P::android, QStringLiteral("playstore"), kAppId, std::nullopt,
                   true, false, U::playstore);
    t.emplace_back(QStringLiteral("android_apk"), P::android, QStringLiteral("apk"), kAppId, std::nullopt, true, false,
                   U::downloadAndRun);
    t.emplace_back(QStringLiteral("linux"), P::linux, QStringLiteral("tarball"), kAppId, std::nullopt, true, false,
                   U::downloadAndRun);
    t.emplace_back(QStringLiteral("windows"), P::windows, QStringLiteral("installer"), kAppId, std::nullopt, true,
                   false, U::downloadAndRun);
    return t;
  }();
  return rows;
}

const AppDistribution& AppDistribution::byName(const QString& name) {
  for (const auto& row : table())
    if (row.name == name) return row;
  // Names match exactly, case included; an unknown one throws, since there is no default row to
  // return.
  throw ArgumentError(QStringLiteral("unknown channel: ") + name);
}

// Throws as byName does if the build's channel has no row in the table.
const AppDistribution& AppDistribution::current() { return byName(QString::fromLatin1(kChannel)); }

bool AppDistribution::isAppStore(const AppDistribution& d) {
  const auto& t = table();
  // Rows 0, 1 and 3 are ios_appstore, macos_appstore and android_playstore. Addresses are
  // compared, not contents, so a copy of a store row gives false, and adding or moving a row ahead
  // of these means changing the indexes here.
  return &d == &t[0] || &d == &t[1] || &d == &t[3];
}

}  // namespace vosk

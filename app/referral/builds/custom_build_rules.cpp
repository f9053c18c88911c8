/*
 * Decides what can be ordered, what is under way and what can be downloaded, from a loaded status
 * and the app's version. The functions keep no state of their own; most of them look up the
 * platform's buildable version first and then compare the builds with it. Versions are compared as
 * exact strings, never as higher or lower.
 */
#include "app/referral/builds/custom_build_rules.h"

#include <algorithm>

namespace vosk {
namespace {

bool isRunning(InviteBuildStatus s) { return s == InviteBuildStatus::pending || s == InviteBuildStatus::building; }

bool hasBuild(const CustomBuildStatus& status, const QString& platform, const QString& version,
              const std::function<bool(InviteBuildStatus)>& test) {
  return std::any_of(status.builds.begin(), status.builds.end(), [&](const CustomBuild& b) {
    return b.platform == platform && b.version == version && test(b.status);
  });
}

}  // namespace

// The list is built on the first call and shared afterwards. The checks that loop over it ignore
// any other platform named in the status.
const QStringList& CustomBuildRules::platforms() {
  static const QStringList list = {QStringLiteral("android_apk"), QStringLiteral("macos_developerid"),
                                   QStringLiteral("windows"), QStringLiteral("linux")};
  return list;
}

// No entry gives nullopt, which callers treat as nothing to build; an entry holding an empty
// string still counts as a version.
std::optional<QString> CustomBuildRules::buildableVersion(const CustomBuildStatus& status, const QString& platform) {
  const auto it = status.buildableVersions.constFind(platform);
  if (it == status.buildableVersions.constEnd()) return std::nullopt;
  return *it;
}

QList<CustomBuild> CustomBuildRules::currentBuilds(const CustomBuildStatus& status, const QString& platform) {
  QList<CustomBuild> out;
  const auto version = buildableVersion(status, platform);
  if (!version) return out;
  for (const CustomBuild& b : status.builds)
    if (b.platform == platform && b.version == *version) out << b;
  return out;
}

// With 2.1.0 buildable and completed builds of 2.0.0 and 2.1.0, only 2.0.0 is returned. Older
// means different, so a completed 2.2.0 would be listed too.
QList<CustomBuild> CustomBuildRules::olderCompleted(const CustomBuildStatus& status, const QString& platform) {
  QList<CustomBuild> out;
  const auto version = buildableVersion(status, platform);
  for (const CustomBuild& b : status.builds)
    if (b.platform == platform && b.status == InviteBuildStatus::completed && (!version || b.version != *version)) out << b;
  return out;
}

bool CustomBuildRules::isSelectable(const CustomBuildStatus& status, const QString& platform,
                                    const std::optional<QString>& appVersion) {
  if (!status.enabled || !status.canBuild) return false;
  const auto version = buildableVersion(status, platform);
  // The app can only order its own version: app 2.0.0 with 2.1.0 buildable is refused, and so is
  // an unknown app version.
  if (!version || !appVersion || *version != *appVersion) return false;
  // A failed (or unknown) build of this version does not stand in the way of a new order.
  return !hasBuild(status, platform, *version,
                   [](InviteBuildStatus s) { return s == InviteBuildStatus::completed || isRunning(s); });
}

// Platforms without a buildable version are skipped, so a status with none at all counts as all
// built. One completed build is enough for a platform, whatever its package format.
bool CustomBuildRules::allBuilt(const CustomBuildStatus& status) {
  for (const QString& p : platforms()) {
    const auto version = buildableVersion(status, p);
    if (version && !hasBuild(status, p, *version, [](InviteBuildStatus s) { return s == InviteBuildStatus::completed; }))
      return false;
  }
  return true;
}

bool CustomBuildRules::hasRunningCurrentBuild(const CustomBuildStatus& status) {
  for (const QString& p : platforms()) {
    const auto version = buildableVersion(status, p);
    if (version && hasBuild(status, p, *version, isRunning)) return true;
  }
  return false;
}

// A single selectable platform makes this false. With app 2.0.0, Windows at 2.1.0 and Linux at
// 2.0.0 and free to order, no update is required; once the Linux build is running, the Windows
// difference makes it true.
bool CustomBuildRules::updateRequired(const CustomBuildStatus& status, const std::optional<QString>& appVersion) {
  if (!appVersion) return false;
  bool differs = false;
  for (const QString& p : platforms()) {
    if (isSelectable(status, p, appVersion)) return false;
    const auto version = buildableVersion(status, p);
    if (version && *version != *appVersion) differs = true;
  }
  return differs;
}

// Wider than hasRunningCurrentBuild: a build of 2.0.0 still pending after the buildable version
// moved to 2.1.0 counts here, so the polling goes on for it.
bool CustomBuildRules::hasActiveBuild(const CustomBuildStatus& status) {
  return std::any_of(status.builds.begin(), status.builds.end(), [](const CustomBuild& b) { return isRunning(b.status); });
}

QString CustomBuildRules::platformTitle(const QString& platform) {
  if (platform == QLatin1String("android_apk")) return QStringLiteral("Android");
  if (platform == QLatin1String("macos_developerid")) return QStringLiteral("macOS");
  if (platform == QLatin1String("windows")) return QStringLiteral("Windows");
  if (platform == QLatin1String("linux")) return QStringLiteral("Linux");
  return platform;
}

// Only Linux labels carry arch and format, with x64 and deb filling the gaps: arch arm64 without a
// format at 2.0.0 gives "Linux arm64.deb · v2.0.0".
QString CustomBuildRules::label(const CustomBuild& build) {
  QString head;
  if (build.platform == QLatin1String("linux"))
    head = QStringLiteral("Linux ") + build.arch.value_or(QStringLiteral("x64")) + QLatin1Char('.') + build.format.value_or(QStringLiteral("deb"));
  else if (build.platform == QLatin1String("android_apk"))
    head = QStringLiteral("Android APK");
  else
    head = platformTitle(build.platform);
  return head + QStringLiteral(" · v") + build.version;
}

}  // namespace vosk

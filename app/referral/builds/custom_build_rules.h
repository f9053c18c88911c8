#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "app/service/models/custom_build.h"

namespace vosk {

// Which platforms a partner can order, for a loaded status and this app's version.
class CustomBuildRules {
 public:
  // The platforms that can be built, in row order.
  static const QStringList& platforms();

  static std::optional<QString> buildableVersion(const CustomBuildStatus& status, const QString& platform);
  // The builds of the platform at its buildable version (none without one).
  static QList<CustomBuild> currentBuilds(const CustomBuildStatus& status, const QString& platform);
  // Completed builds of the platform at another version (all of them without a buildable one).
  static QList<CustomBuild> olderCompleted(const CustomBuildStatus& status, const QString& platform);

  static bool isSelectable(const CustomBuildStatus& status, const QString& platform, const std::optional<QString>& appVersion);
  static bool allBuilt(const CustomBuildStatus& status);
  static bool hasRunningCurrentBuild(const CustomBuildStatus& status);
  static bool updateRequired(const CustomBuildStatus& status, const std::optional<QString>& appVersion);
  static bool hasActiveBuild(const CustomBuildStatus& status);

  // "Linux x64.deb · v2.0.0", "Android APK · v2.0.0".
  static QString label(const CustomBuild& build);
  static QString platformTitle(const QString& platform);
};

}  // namespace vosk

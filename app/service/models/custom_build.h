#pragma once
#include "app/service/transport/json_text.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace vosk {

enum class InviteBuildStatus { pending, building, completed, failed, unknown };

// One custom client build of an invitation code (`invite-build/status`, `builds`).
struct CustomBuild {
  qint64 id = 0;
  QString platform;
  std::optional<QString> arch;
  std::optional<QString> format;
  QString version;
  InviteBuildStatus status = InviteBuildStatus::unknown;
  std::optional<QString> downloadUrl;

  // Invalid builds (no id, no platform) are dropped wherever builds are read.
  bool isValid() const { return id > 0 && !platform.isEmpty(); }
  static CustomBuild fromJson(const Json& json);
  // The valid builds of a `builds` value: none when absent or null; JsonTypeError when the value
  // is present and not a list.
  static QList<CustomBuild> listOf(const Json* builds);
};

// The provider's custom-build state for one invitation code.
struct CustomBuildStatus {
  bool enabled = true;
  bool canBuild = false;
  QMap<QString, QString> buildableVersions;  // platform → version
  QList<CustomBuild> builds;
  std::optional<qint64> usedCodeId;

  // `data` as the reply gives it; anything but an object reads as the empty object.
  static CustomBuildStatus fromJson(const Json& data);
};

}  // namespace vosk

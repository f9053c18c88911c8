/*
 * Reads the custom-build state of an invitation code and the builds inside it.
 * CustomBuildStatus::fromJson takes the flags and the version map, then hands builds to
 * CustomBuild::listOf, which parses each object element and keeps the valid ones. Single unusable
 * elements are skipped, but a builds value that is neither null nor a list throws, and that fails
 * the whole status.
 */
#include "app/service/models/custom_build.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

namespace vosk {
namespace {

// A text field that may arrive as any scalar: its text form; absent and null give none.
std::optional<QString> looseText(const Json& object, const char* key) {
  const Json* value = JsonRead::find(object, key);
  if (!value || value->is_null()) return std::nullopt;
  return JsonRead::textForm(*value);
}

// The comparison is exact and case-sensitive, so "Pending" gives unknown.
InviteBuildStatus statusOf(const Json* value) {
  if (!value || value->is_null()) return InviteBuildStatus::unknown;
  const QString text = JsonRead::textForm(*value);
  if (text == QLatin1String("pending")) return InviteBuildStatus::pending;
  if (text == QLatin1String("building")) return InviteBuildStatus::building;
  if (text == QLatin1String("completed")) return InviteBuildStatus::completed;
  if (text == QLatin1String("failed")) return InviteBuildStatus::failed;
  return InviteBuildStatus::unknown;
}

}  // namespace

CustomBuild CustomBuild::fromJson(const Json& json) {
  CustomBuild b;
  b.id = JsonRead::asInt(json, "id");
  // The empty text standing in for a missing platform is what makes isValid reject the build
  // later.
  b.platform = looseText(json, "platform").value_or(QString());
  b.arch = looseText(json, "arch");
  b.format = looseText(json, "format");
  b.version = looseText(json, "version").value_or(QString());
  b.status = statusOf(JsonRead::find(json, "status"));
  b.downloadUrl = looseText(json, "download_url");
  return b;
}

QList<CustomBuild> CustomBuild::listOf(const Json* builds) {
  QList<CustomBuild> out;
  if (!builds || builds->is_null()) return out;
  if (!builds->is_array())
    throw JsonTypeError(QStringLiteral("builds"), QStringLiteral("expected a list, got ") + JsonRead::typeName(*builds));
  for (const Json& element : *builds) {
    if (!element.is_object()) continue;
    CustomBuild build = fromJson(element);
    // An id of 0 or below, or an empty platform, drops the build without an error and keeps the
    // rest of the list.
    if (build.isValid()) out.append(std::move(build));
  }
  return out;
}

CustomBuildStatus CustomBuildStatus::fromJson(const Json& data) {
  CustomBuildStatus s;
  if (!data.is_object()) return s;
  if (const Json* enabled = JsonRead::find(data, "global_enabled")) {
    // Only an explicit false or a numeric zero switches this off; null, the text "false" or a
    // missing key leaves it enabled.
    const bool off = (enabled->is_boolean() && !enabled->get<bool>()) || (enabled->is_number() && enabled->get<double>() == 0);
    s.enabled = !off;
  }
  // The default is the opposite of enabled: nothing but the boolean true allows building.
  if (const Json* can = JsonRead::find(data, "can_build")) s.canBuild = can->is_boolean() && can->get<bool>();
  if (const Json* versions = JsonRead::find(data, "buildable_versions"); versions && versions->is_object()) {
    // Entries whose value is not text are left out: {"a": "1.2", "b": 3} yields only a.
    for (auto it = versions->begin(); it != versions->end(); ++it)
      if (it->is_string()) s.buildableVersions.insert(QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>()));
  }
  s.builds = CustomBuild::listOf(JsonRead::find(data, "builds"));
  s.usedCodeId = JsonRead::asNum(data, "used_code_id");
  return s;
}

}  // namespace vosk

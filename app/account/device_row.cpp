/*
 * Turns a device and its optional nickname into the strings and the icon name of one list row.
 * toMap gathers them for the page, while title and shortName try the nickname and the device name
 * in the same order and differ in what they fall back to.
 */
#include "app/account/device_row.h"

#include "app/account/relative_time.h"
#include "app/foundation/text_lookup.h"

#include <QStringList>

namespace vosk {
namespace {

// An empty text counts as missing, so a nickname saved as "" gives way to the device name instead
// of leaving the row blank.
bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

QString DeviceRow::title(const Device& device, const std::optional<QString>& nickname) {
  if (filled(nickname)) return *nickname;
  if (filled(device.deviceName)) return *device.deviceName;
  if (device.platform) {
    static const QStringList known = {"ios", "android", "macos", "windows", "linux", "web"};
    // The match is case-sensitive and guards the lookup key: "ios" gives `devices.platform.ios`,
    // while "iOS" or a platform not in the list gives `devices.platform.unknown`.
    const QString key = known.contains(*device.platform) ? *device.platform : QStringLiteral("unknown");
    return TextLookup::text(QStringLiteral("devices.platform.") + key);
  }
  return device.deviceId;
}

QString DeviceRow::shortName(const Device& device, const std::optional<QString>& nickname) {
  if (filled(nickname)) return *nickname;
  if (filled(device.deviceName)) return *device.deviceName;
  if (device.platform) return *device.platform;
  return device.deviceId.left(6);
}

QString DeviceRow::details(const Device& device) {
  QStringList parts;
  if (device.appVersion) parts << QStringLiteral("v") + *device.appVersion;
  if (device.osVersion) parts << *device.osVersion;
  if (device.country)
    parts << TextLookup::text(QStringLiteral("devices.meta.country"), {{QStringLiteral("country"), *device.country}});
  // Absent values add no part, so no separator is left over: version 1.2 without a system version
  // or country gives just "v1.2".
  return parts.join(QStringLiteral(" · "));
}

QString DeviceRow::iconKind(const std::optional<QString>& platform) {
  if (!platform) return QStringLiteral("generic");
  const QString& p = *platform;
  if (p == QLatin1String("ios") || p == QLatin1String("macos")) return QStringLiteral("apple");
  if (p == QLatin1String("android") || p == QLatin1String("windows") || p == QLatin1String("linux") ||
      p == QLatin1String("web"))
    return p;
  return QStringLiteral("generic");
}

QVariantMap DeviceRow::toMap(const Device& device, const std::optional<QString>& nickname, bool current) {
  return {{QStringLiteral("deviceId"), device.deviceId},
          {QStringLiteral("title"), title(device, nickname)},
          {QStringLiteral("lastSeen"), TextLookup::text(QStringLiteral("devices.meta.lastSeen"),
                                                        {{QStringLiteral("time"), RelativeTime::format(device.lastSeenAt)}})},
          {QStringLiteral("details"), details(device)},
          {QStringLiteral("icon"), iconKind(device.platform)},
          {QStringLiteral("current"), current}};
}

}  // namespace vosk

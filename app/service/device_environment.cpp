/*
 * Supplies the default probes for app version, system version, device name and locale. Each is a
 * function that reads the system when called, and answers nullopt rather than an empty text when
 * there is no value.
 */
#include "app/service/device_environment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QSysInfo>

namespace vosk {

DeviceEnvironment DeviceEnvironment::platformDefaults() {
  DeviceEnvironment env;
  env.packageVersion = []() -> std::optional<QString> {
    const QString v = QCoreApplication::applicationVersion();
    if (v.isEmpty()) return std::nullopt;
    return v;
  };
  env.osVersion = []() -> std::optional<QString> {
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Unknown minor or micro parts are negative and become 0, so 10, 0, -1 gives "10.0.0".
    if (os.majorVersion() >= 0 && os.type() != QOperatingSystemVersion::Unknown)
      return QStringLiteral("%1.%2.%3").arg(os.majorVersion()).arg(std::max(0, os.minorVersion())).arg(std::max(0, os.microVersion()));
    // The kernel version stands in when the system type or major version is unknown.
    const QString kernel = QSysInfo::kernelVersion();
    if (kernel.isEmpty()) return std::nullopt;
    return kernel;
  };
  env.deviceName = []() -> std::optional<QString> {
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty()) return std::nullopt;
    return name;
  };
  env.osLocale = []() -> std::optional<QString> {
    const QLocale system = QLocale::system();
    // The C locale names no real language, so it counts as no answer.
    if (system.language() == QLocale::C) return std::nullopt;
    QString tag = QLocale::languageToCode(system.language());
    const QString region = QLocale::territoryToCode(system.territory());
    // "de" with "CH" gives "de-CH"; without a territory the tag stays "de".
    if (!region.isEmpty()) tag += QLatin1Char('-') + region;
    return tag;
  };
  return env;
}

}  // namespace vosk

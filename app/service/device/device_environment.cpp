/*
 * Builds the default callbacks through which facts about this installation are read. Each text
 * source does its lookup when it is called, not when the set is built, so a storage or settings
 * object registered later is still found. Empty strings become "no value", except for the language
 * setting, which is passed on as it stands.
 */
#include "app/service/device/device_environment.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/service/transport/accept_language.h"
#include "vosk_version.h"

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
  // The build number comes from the same generated header as the version the host gives the
  // application object.
  env.packageBuild = []() -> std::optional<QString> {
    const QString build = QStringLiteral(VOSK_BUILD_TEXT);
    if (build.isEmpty()) return std::nullopt;
    return build;
  };
  env.osVersion = []() -> std::optional<QString> {
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Qt reports unknown version parts as negative numbers, and these become 0: 10, 0 and -1 give
    // "10.0.0". Without a known system type or major version the kernel's version text is used
    // instead.
    if (os.majorVersion() >= 0 && os.type() != QOperatingSystemVersion::Unknown)
      return QStringLiteral("%1.%2.%3").arg(os.majorVersion()).arg(std::max(0, os.minorVersion())).arg(std::max(0, os.microVersion()));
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
    const QString tag = AcceptLanguage::tagOf(QLocale::system());
    if (tag.isEmpty()) return std::nullopt;
    return tag;
  };
  // Makes a source for one storage key. The returned lambda keeps the pointer, not a copy of the
  // text, so the key must live as long as the program, as the two literals below do.
  auto stored = [](const char* key) {
    return [key]() -> std::optional<QString> {
      auto* storage = ServiceRegistry::instance().find<LocalStorage>();
      if (!storage) return std::nullopt;
      const QString value = storage->readString(QString::fromLatin1(key));
      if (value.isEmpty()) return std::nullopt;
      return value;
    };
  };
  env.storedChannel = stored("deep_link.channel");
  env.storedCountry = stored("device.country");
  env.inviteCode = []() -> std::optional<QString> {
    const QString code = BuildSettings::string(QString::fromLatin1(kInviteCodeSetting), QStringLiteral("VOSKDESK"));
    if (code.isEmpty()) return std::nullopt;
    return code;
  };
  env.appLocale = []() -> std::optional<QString> {
    auto* settings = ServiceRegistry::instance().find<AppSettings>();
    if (!settings) return std::nullopt;
    return settings->localeModeName();
  };
  env.reportError = [](std::exception_ptr error) { ErrorReporter::instance().captureException(error); };
  return env;
}

}  // namespace vosk

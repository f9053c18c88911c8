#pragma once
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vosk {

// Where the device service reads what it tells the service about this installation, and the
// neighbours it informs. Each source is optional; the owning subsystem installs it when it
// exists (settings, region service, network-stack probe, key-value store, error reporter).
struct DeviceEnvironment {
  using Text = std::function<std::optional<QString>()>;
  Text packageVersion;  // the application's version
  Text packageBuild;    // its build number
  Text osVersion;       // major.minor.build
  Text deviceName;      // the computer name
  Text storedChannel;   // deep_link.channel of the key-value store
  Text storedCountry;   // device.country of the key-value store
  Text timezone;        // device-region signals
  Text osRegion;
  Text osLocale;        // the system locale as a language tag
  Text appLocale;       // the language setting ("system", "zh_CN", …)
  Text countrySource;   // the region service's source of the country
  Text netStack;        // "v4", "v6" or "dual"; none while unknown
  Text inviteCode;      // the build's invitation code
  // The region service's applyServerOverride; unset when no region service is registered.
  std::function<void(const std::optional<QString>& country)> applyCountryOverride;
  // Hands an unexpected failure (with its stack) to the error-report client.
  std::function<void(std::exception_ptr)> reportError;

  // The build's invitation code: 8 letters, a build setting with a placeholder default.
  static constexpr const char* kInviteCodeSetting = "device.invite_code";

  // The platform's own answers for version, OS, name and locale, the key-value store's channel
  // and country (when a LocalStorage is registered) and the build's invitation code; the rest
  // stay unset until their owners install them.
  static DeviceEnvironment platformDefaults();
};

}  // namespace vosk

#pragma once
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk {

// Values that are fixed per build rather than per user: the built-in API base, the error
// reporter's endpoint, public keys, outside hosts. Each has a compiled-in default (CMake cache
// variables or the caller's fallback); the JSON file named by the environment variable
// VOSK_SETTINGS_FILE, a flat object of dotted keys ({"api.base": "http://127.0.0.1:8443"}),
// overrides them, so that the run command and the tests point the client at local stand-ins.
// A settings file that cannot be read or parsed is ignored with a warning; a value of the
// wrong type falls back to the default with a warning.
class BuildSettings {
 public:
  static constexpr const char* kEnvVar = "VOSK_SETTINGS_FILE";

  // Keys with a compiled-in default.
  static constexpr const char* kApiBase = "api.base";                   // HTTPS URL of the service edge
  static constexpr const char* kReporterEndpoint = "reporter.endpoint";  // empty: events go to the log only
  // Public time servers of the clock check, "host[:port]" (port 123 when none is given).
  static constexpr const char* kNtpServers = "ntp.servers";
  // Well-known public resolvers that accept TCP on port 443, one list per family,
  // "address[:port]" (IPv6 in brackets when a port is given).
  static constexpr const char* kStackProbeV4Targets = "stack_probe.v4_targets";
  static constexpr const char* kStackProbeV6Targets = "stack_probe.v6_targets";

  // The settings file's value, else the compiled-in default, else none.
  static std::optional<nlohmann::json> value(const QString& key);
  static QString string(const QString& key, const QString& fallback = {});
  static QStringList stringList(const QString& key, const QStringList& fallback = {});
  static qint64 integer(const QString& key, qint64 fallback = 0);
  static bool boolean(const QString& key, bool fallback = false);

  // The file in use (empty when none is named).
  static QString settingsFile();
  // Reads the file again (the environment may have changed).
  static void reload();

  // Test hooks: a value that wins over the file and the defaults, until cleared.
  static void setOverride(const QString& key, const nlohmann::json& value);
  static void clearOverrides();
};

}  // namespace vosk

/*
 * Looks up per-build settings by dotted key, taking the first hit among test overrides, the JSON
 * settings file and the compiled-in defaults. The typed getters all go through value() and then
 * check the JSON type, logging a warning and falling back on a mismatch. The file is read lazily
 * on the first lookup that needs it and kept until reload(). One mutex guards the shared state,
 * and values are handed out as copies, so a caller's result outlives a later reload.
 */
#include "app/foundation/build_settings.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/checked_json.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <nlohmann/json.hpp>

#ifndef VOSK_DEFAULT_API_BASE
// Applies only when the build does not define the macro itself.
#define VOSK_DEFAULT_API_BASE "https://edge.voskvpn.example"
#endif
#ifndef VOSK_DEFAULT_REPORTER_ENDPOINT
#define VOSK_DEFAULT_REPORTER_ENDPOINT ""
#endif

namespace vosk {
namespace {

using json = nlohmann::json;

// Never changed after its first use, so it is read without the mutex.
const std::map<std::string, json>& compiledDefaults() {
  static const std::map<std::string, json> defaults = {
      {BuildSettings::kApiBase, VOSK_DEFAULT_API_BASE},
      {BuildSettings::kReporterEndpoint, VOSK_DEFAULT_REPORTER_ENDPOINT},
      {BuildSettings::kNtpServers,
       json::array({"time.cloudflare.com", "time.google.com", "time.windows.com", "ntp.aliyun.com", "pool.ntp.org"})},
      {BuildSettings::kStackProbeV4Targets, json::array({"1.1.1.1", "8.8.8.8", "9.9.9.9", "208.67.222.222"})},
      {BuildSettings::kStackProbeV6Targets,
       json::array({"2606:4700:4700::1111", "2001:4860:4860::8888", "2620:fe::fe", "2620:119:35::35"})},
  };
  return defaults;
}

// Overrides are kept apart from the file's values so that a reload leaves them in place.
struct State {
  QMutex mutex;
  bool loaded = false;
  QString file;
  json values = json::object();
  std::map<std::string, json> overrides;
};

State& state() {
  static State s;
  return s;
}

// Called with the mutex held.
void loadLocked(State& s) {
  // Set before the file is tried, so that a missing or broken file is read and warned about once
  // and not on every lookup.
  s.loaded = true;
  // Cleared first: when a reload fails, lookups go to the built-in values and not to those of the
  // previous file.
  s.values = json::object();
  // Stays set even if reading fails below, so settingsFile() still reports the path that was
  // named.
  s.file = qEnvironmentVariable(BuildSettings::kEnvVar);
  if (s.file.isEmpty()) return;
  QFile f(s.file);
  if (!f.open(QIODevice::ReadOnly)) {
    AppLogger::warn(QStringLiteral("settings file unreadable, using built-in values: ") + s.file, f.errorString());
    return;
  }
  const QByteArray bytes = f.readAll();
  std::optional<json> parsed = CheckedJson::parse(bytes);
  if (!parsed || !parsed->is_object()) {
    AppLogger::warn(QStringLiteral("settings file is not a JSON object, using built-in values: ") + s.file);
    return;
  }
  s.values = std::move(*parsed);
}

void typeMismatch(const QString& key, const char* expected) {
  AppLogger::warn(QStringLiteral("setting %1 is not a %2, using the built-in value").arg(key, QLatin1String(expected)));
}

}  // namespace

std::optional<json> BuildSettings::value(const QString& key) {
  auto& s = state();
  // QMutex is not recursive, so nothing called while it is held may ask for a setting again.
  QMutexLocker lock(&s.mutex);
  const std::string k = key.toStdString();
  if (auto it = s.overrides.find(k); it != s.overrides.end()) return it->second;
  if (!s.loaded) loadLocked(s);
  if (auto it = s.values.find(k); it != s.values.end()) return *it;
  if (auto it = compiledDefaults().find(k); it != compiledDefaults().end()) return it->second;
  return std::nullopt;
}

QString BuildSettings::string(const QString& key, const QString& fallback) {
  const auto v = value(key);
  if (!v) return fallback;
  if (!v->is_string()) {
    typeMismatch(key, "string");
    // A value of the wrong type hides the default in value(), so the default is looked up again
    // here before the caller's fallback is used.
    auto it = compiledDefaults().find(key.toStdString());
    return it != compiledDefaults().end() && it->second.is_string()
               ? QString::fromStdString(it->second.get<std::string>())
               : fallback;
  }
  return QString::fromStdString(v->get<std::string>());
}

QStringList BuildSettings::stringList(const QString& key, const QStringList& fallback) {
  const auto v = value(key);
  if (!v) return fallback;
  if (!v->is_array()) {
    typeMismatch(key, "list of strings");
    return fallback;
  }
  QStringList out;
  for (const auto& item : *v) {
    // One wrong item rejects the whole list: ["a", 1] yields the fallback and not ["a"].
    if (!item.is_string()) {
      typeMismatch(key, "list of strings");
      return fallback;
    }
    out << QString::fromStdString(item.get<std::string>());
  }
  return out;
}

qint64 BuildSettings::integer(const QString& key, qint64 fallback) {
  const auto v = value(key);
  if (!v) return fallback;
  // A number written with a fraction is a float to the parser, so 5 is accepted and 5.0 is not.
  if (!v->is_number_integer()) {
    typeMismatch(key, "integer");
    return fallback;
  }
  return v->get<qint64>();
}

bool BuildSettings::boolean(const QString& key, bool fallback) {
  const auto v = value(key);
  if (!v) return fallback;
  // Only JSON true and false pass; 1 or "true" gives the fallback.
  if (!v->is_boolean()) {
    typeMismatch(key, "boolean");
    return fallback;
  }
  return v->get<bool>();
}

QString BuildSettings::settingsFile() {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  // Without this the path would be empty until some other lookup had loaded the file.
  if (!s.loaded) loadLocked(s);
  return s.file;
}

void BuildSettings::reload() {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  loadLocked(s);
}

void BuildSettings::setOverride(const QString& key, const json& value) {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  s.overrides[key.toStdString()] = value;
}

void BuildSettings::clearOverrides() {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  s.overrides.clear();
}

}  // namespace vosk

/*
 * Keeps one configuration for the whole process in an optional that init fills and reset empties.
 * The flavor and the API base are reached through a single accessor that throws while it is empty;
 * the built-in base can be read without init.
 */
#include "app/foundation/app_config.h"

#include "app/foundation/build_settings.h"
#include "app/foundation/state_error.h"

#include <optional>

namespace vosk {
namespace {

struct Config {
  AppFlavor flavor;
  QString apiBase;
};

std::optional<Config>& current() {
  static std::optional<Config> config;
  return config;
}

Config& require() {
  auto& c = current();
  if (!c) throw StateError(QString::fromLatin1(AppConfig::kNotInitialized));
  return *c;
}

// Drops every slash at the end, so "host//" becomes "host"; an empty string comes back unchanged.
QString withoutTrailingSlash(QString url) {
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

}  // namespace

void AppConfig::init(AppFlavor flavor) { current() = Config{flavor, builtInApiBase()}; }
bool AppConfig::isInitialized() { return current().has_value(); }
AppFlavor AppConfig::flavor() { return require().flavor; }
QString AppConfig::apiBase() { return require().apiBase; }
void AppConfig::setApiBase(const QString& url) { require().apiBase = withoutTrailingSlash(url); }
QString AppConfig::builtInApiBase() {
  return withoutTrailingSlash(BuildSettings::string(QString::fromLatin1(BuildSettings::kApiBase)));
}
void AppConfig::reset() { current().reset(); }

}  // namespace vosk

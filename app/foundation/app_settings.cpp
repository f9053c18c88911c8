/*
 * Loads the theme and language choices from storage, publishes them through change signals and
 * saves a new language choice. The chosen mode and the locale resolved from it are separate
 * values, because the mode "system" depends on the operating system. The private setters emit only
 * on a real change, so loading values equal to the defaults emits nothing.
 */
#include "app/foundation/app_settings.h"

#include "app/foundation/local_storage.h"
#include "app/foundation/locale_resolver.h"

#include <QPointer>

namespace vosk {

AppSettings::AppSettings(LocalStorage& storage, QObject* parent) : QObject(parent), storage_(storage) {}

QString AppSettings::storedForm(LocaleMode mode) {
  switch (mode) {
    case LocaleMode::zhCN: return QStringLiteral("zh_CN");
    case LocaleMode::zhTW: return QStringLiteral("zh_TW");
    case LocaleMode::enUS: return QStringLiteral("en_US");
    case LocaleMode::jaJP: return QStringLiteral("ja_JP");
    case LocaleMode::koKR: return QStringLiteral("ko_KR");
    case LocaleMode::system: break;
  }
  return QStringLiteral("system");
}

LocaleMode AppSettings::modeFromStored(const QString& stored) {
  // system is left out because it is the fallback: empty or unknown text also yields it.
  for (LocaleMode mode : {LocaleMode::zhCN, LocaleMode::zhTW, LocaleMode::enUS, LocaleMode::jaJP, LocaleMode::koKR})
    if (stored == storedForm(mode)) return mode;
  return LocaleMode::system;
}

QString AppSettings::resolveLocale(LocaleMode mode) {
  if (mode != LocaleMode::system) return storedForm(mode);
  return LocaleResolver::appLocaleFor(LocaleResolver::system());
}

void AppSettings::load() {
  const QString theme = storage_.readString(QString::fromLatin1(kThemeModeKey));
  // Text other than "light" and "dark", including an empty value, means the system theme.
  setThemeMode(theme == QLatin1String("light")  ? ThemeMode::light
               : theme == QLatin1String("dark") ? ThemeMode::dark
                                                : ThemeMode::system);
  const LocaleMode mode = modeFromStored(storage_.readString(QString::fromLatin1(kLocaleKey)));
  setLocaleModeValue(mode);
  setLocaleValue(resolveLocale(mode));
}

QCoro::Task<void> AppSettings::setLocaleMode(LocaleMode mode) {
  // The object may be destroyed while the write is suspended. The guard detects that, and the
  // coroutine then ends without touching members.
  QPointer<AppSettings> self(this);
  // The mode changes before the write and the locale only after it, so observers of localeMode
  // hear of the choice first.
  setLocaleModeValue(mode);
  co_await storage_.write(QString::fromLatin1(kLocaleKey), storedForm(mode));
  if (!self) co_return;
  setLocaleValue(resolveLocale(mode));
}

QString AppSettings::themeModeName() const { return enumValueName(themeMode_); }
QString AppSettings::localeModeName() const { return enumValueName(localeMode_); }

void AppSettings::setThemeMode(ThemeMode mode) {
  if (mode == themeMode_) return;
  themeMode_ = mode;
  emit themeModeChanged();
}

void AppSettings::setLocaleModeValue(LocaleMode mode) {
  if (mode == localeMode_) return;
  localeMode_ = mode;
  emit localeModeChanged();
}

void AppSettings::setLocaleValue(const QString& locale) {
  if (locale == locale_) return;
  locale_ = locale;
  emit localeChanged();
}

}  // namespace vosk

#pragma once
#include "app/foundation/app_enums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vosk {

class LocalStorage;

// The appearance settings: theme mode and user interface language, kept in LocalStorage under
// `theme_mode` and `locale`. With the language mode "system" the operating system's locale is
// mapped onto one of the five supported locales (zh_CN when it is none of them). Created and
// loaded by the bootstrap before the first frame; the root watches `locale` to switch the
// translations live.
class AppSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString themeMode READ themeModeName NOTIFY themeModeChanged)
  Q_PROPERTY(QString localeMode READ localeModeName NOTIFY localeModeChanged)
  Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)

 public:
  static constexpr const char* kThemeModeKey = "theme_mode";
  static constexpr const char* kLocaleKey = "locale";

  explicit AppSettings(LocalStorage& storage, QObject* parent = nullptr);

  // Reads both keys and sets the three observables.
  void load();

  ThemeMode themeMode() const { return themeMode_; }
  LocaleMode localeMode() const { return localeMode_; }
  QString locale() const { return locale_; }  // "zh_CN", "zh_TW", "en_US", "ja_JP" or "ko_KR"
  QString themeModeName() const;
  QString localeModeName() const;

  // The language choice of the profile screen: stores the mode, then resolves and publishes
  // the locale. Called only with a mode that differs from the current one.
  QCoro::Task<void> setLocaleMode(LocaleMode mode);

  // The locale of a mode; for LocaleMode::system the operating system's locale mapped onto the
  // five supported ones.
  static QString resolveLocale(LocaleMode mode);
  // "system", "zh_CN", … — the stored form of a mode.
  static QString storedForm(LocaleMode mode);
  static LocaleMode modeFromStored(const QString& stored);

 signals:
  void themeModeChanged();
  void localeModeChanged();
  void localeChanged();

 private:
  void setThemeMode(ThemeMode mode);
  void setLocaleModeValue(LocaleMode mode);
  void setLocaleValue(const QString& locale);

  LocalStorage& storage_;
  ThemeMode themeMode_ = ThemeMode::system;
  LocaleMode localeMode_ = LocaleMode::system;
  QString locale_ = QStringLiteral("zh_CN");
};

}  // namespace vosk

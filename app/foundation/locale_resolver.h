#pragma once
#include <QLocale>
#include <QString>

namespace vosk {

// A locale as language, script and region subtags ("zh", "Hant", "HK").
struct LocaleTag {
  QString language;  // lower case
  QString script;    // title case, may be empty
  QString region;    // upper case, may be empty
  bool operator==(const LocaleTag&) const = default;
};

// Maps the operating system's locale onto the five locales of the application. Deprecated
// language and region subtags are replaced by their current ones first ("iw" → "he",
// "BU" → "MM"), so that old platform codes resolve like new ones.
class LocaleResolver {
 public:
  // "zh_Hant_HK", "zh-HK", "zh_TW.UTF-8", "en"; empty parts stay empty.
  static LocaleTag parse(const QString& tag);
  static LocaleTag fromQLocale(const QLocale& locale);
  // The operating system's current locale (or the test override).
  static LocaleTag system();
  // Tests: pretend the system locale is `tag`; empty restores the real one.
  static void setSystemOverride(const QString& tag);

  static QString canonicalLanguage(const QString& language);
  static QString canonicalRegion(const QString& region);

  // The settings' mapping: en/ja/ko by language, Chinese by script or region, anything else zh_CN.
  static QString appLocaleFor(const LocaleTag& tag);
  // The boot-failure app's mapping: as above but anything that is not one of the five
  // languages gives English.
  static QString failureAppLocaleFor(const LocaleTag& tag);
};

}  // namespace vosk

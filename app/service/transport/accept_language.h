#pragma once
#include <QString>
#include <functional>
#include <optional>

class QLocale;

namespace vosk {

// The Accept-Language value of every request: the chosen application locale, else the user
// interface's, else the system's; "en", or "zh-CN,zh;q=0.9" when the tag has more than a language.
class AcceptLanguage {
 public:
  static QString header();
  // The value for one locale's parts (deprecated codes are replaced by their preferred values).
  static QString headerFor(const QString& language, const QString& script, const QString& region);
  // Parses a locale name such as "zh_CN", "zh-Hant-TW" or "en" and builds the value.
  static QString headerForName(const QString& localeName);
  // A locale as a language tag: language, script, region joined with "-" ("zh-Hant-TW",
  // "en-US"). Qt always fills in a likely script, so the script is kept only where it says more
  // than the language alone (zh-Hant-TW, sr-Latn-RS; not en-Latn-US). Empty for the C locale.
  static QString tagOf(const QLocale& locale);

  // Replaces the registered AppSettings as the source of the chosen locale (tests).
  using LocaleSource = std::function<std::optional<QString>()>;
  static void setLocaleSource(LocaleSource source);
};

}  // namespace vosk

/*
 * Turns a locale into an Accept-Language value. header() picks the locale, headerForName splits
 * its name into language, script and region, and headerFor swaps deprecated codes and adds the
 * bare language as a fallback. A QLocale goes through tagOf first and then takes the same path.
 * The replaceable locale source is one static function shared by all callers.
 */
#include "app/service/transport/accept_language.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/service_registry.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace vosk {
namespace {

// Created on first use and empty until setLocaleSource fills it; an empty function means that
// AppSettings is asked instead.
AcceptLanguage::LocaleSource& source() {
  static AcceptLanguage::LocaleSource s;
  return s;
}

// Deprecated codes and their preferred values from the IANA language subtag registry.
QString preferredLanguage(const QString& code) {
  static const QHash<QString, QString> table = {
      {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
      {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"},
      {"cka", "cmr"}, {"cmk", "xch"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"hrr", "jal"},
      {"ibi", "opa"}, {"kgh", "kml"}, {"lcq", "ppr"}, {"mst", "mry"}, {"myt", "mry"}, {"sca", "hle"},
      {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tnf", "prs"}, {"ybd", "rki"}, {"yma", "lrr"},
  };
  // Codes not in the table come back unchanged. The keys are lower case, so the caller has to pass
  // a lower-case code, as headerForName does.
  return table.value(code, code);
}

// Keys are upper case here, matching the region that headerForName produces.
QString preferredRegion(const QString& code) {
  static const QHash<QString, QString> table = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
  };
  return table.value(code, code);
}

}  // namespace

void AcceptLanguage::setLocaleSource(LocaleSource s) { source() = std::move(s); }

// For example, "iw" with region "IL" gives "he-IL,he;q=0.9", while "en" alone gives just "en",
// since a fallback equal to the tag would add nothing.
QString AcceptLanguage::headerFor(const QString& language, const QString& script, const QString& region) {
  const QString lang = preferredLanguage(language);
  QStringList parts{lang};
  if (!script.isEmpty()) parts << script;
  if (!region.isEmpty()) parts << preferredRegion(region);
  const QString tag = parts.join(QLatin1Char('-'));
  if (tag == lang) return tag;
  return tag + QLatin1Char(',') + lang + QStringLiteral(";q=0.9");
}

// "sr_RS.UTF-8@latin" loses "@latin", then ".UTF-8", and the remaining "sr" and "RS" give
// "sr-RS,sr;q=0.9". An empty name, "C" and "POSIX" give "en".
QString AcceptLanguage::headerForName(const QString& localeName) {
  QString name = localeName;
  const qsizetype at = name.indexOf(QLatin1Char('@'));
  if (at >= 0) name.truncate(at);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  const QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.first() == QLatin1String("C") || parts.first() == QLatin1String("POSIX"))
    return QStringLiteral("en");
  const QString language = parts.first().toLower();
  QString script;
  QString region;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& p = parts[i];
    // A four-character part counts as the script only before a region is found: "zh-hant-tw"
    // yields "Hant" and "TW". Once the region is set, further parts are ignored.
    if (p.size() == 4 && script.isEmpty() && region.isEmpty()) script = p.left(1).toUpper() + p.mid(1).toLower();
    else if (region.isEmpty()) region = p.toUpper();
  }
  return headerFor(language, script, region);
}

QString AcceptLanguage::tagOf(const QLocale& locale) {
  // The empty result makes headerForName answer "en".
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QString();
  QString tag = QLocale::languageToCode(locale.language());
  // A locale built from the language alone carries its usual script, which is what the comparison
  // needs.
  const QLocale languageAlone(locale.language());
  if (locale.script() != QLocale::AnyScript && locale.script() != languageAlone.script())
    tag += QLatin1Char('-') + QLocale::scriptToCode(locale.script());
  if (locale.territory() != QLocale::AnyTerritory) tag += QLatin1Char('-') + QLocale::territoryToCode(locale.territory());
  return tag;
}

QString AcceptLanguage::header() {
  // An installed source shuts out AppSettings even when it returns nothing; the search then goes
  // on with the interface locale below.
  if (source()) {
    if (auto chosen = source()(); chosen && !chosen->isEmpty()) return headerForName(*chosen);
  } else if (auto* settings = ServiceRegistry::instance().find<AppSettings>(); settings && !settings->locale().isEmpty()) {
    return headerForName(settings->locale());
  }
  // QLocale::name() drops the script: zh-Hant-TW would become zh-TW.
  const QLocale ui;
  if (ui.language() != QLocale::C) return headerForName(tagOf(ui));
  // If the system locale is C as well, the tag is empty and the value becomes "en".
  return headerForName(tagOf(QLocale::system()));
}

}  // namespace vosk

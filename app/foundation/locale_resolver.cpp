/*
 * Turns locale text or a QLocale into language, script and region subtags, and maps those onto one
 * of the application's locales. parse and fromQLocale build the tag, and system chooses between
 * them depending on the shared override. Deprecated codes survive in the tag: they are replaced
 * only when a mapping function looks at it, so parsing "iw" still yields "iw". The two mappings
 * share the Chinese rules and differ in their fallback.
 */
#include "app/foundation/locale_resolver.h"

#include <QHash>

namespace vosk {
namespace {

// One string for the whole process, created on first use; while it is empty, system() asks Qt
// instead.
QString& systemOverride() {
  static QString tag;
  return tag;
}

QString titleCase(const QString& s) { return s.left(1).toUpper() + s.mid(1).toLower(); }

bool isAlpha(const QString& s) {
  // Restricted to ASCII because QChar::isLetter also accepts letters of other alphabets, which
  // cannot occur in a subtag.
  for (QChar c : s)
    if (!(c.isLetter() && c.unicode() < 128)) return false;
  return !s.isEmpty();
}

bool isDigits(const QString& s) {
  for (QChar c : s)
    if (!c.isDigit()) return false;
  return !s.isEmpty();
}

// Resolves Chinese by script first, then by region.
QString chineseLocale(const LocaleTag& tag) {
  // Hant decides without looking at the region: "zh_Hant_CN" gives zh_TW. The comparison is
  // case-sensitive and relies on the title case that parse produces.
  if (tag.script == QLatin1String("Hant")) return QStringLiteral("zh_TW");
  const QString region = LocaleResolver::canonicalRegion(tag.region);
  if (region == QLatin1String("TW") || region == QLatin1String("HK") || region == QLatin1String("MO"))
    return QStringLiteral("zh_TW");
  // Also reached when there is no region, so a bare "zh" gives zh_CN.
  return QStringLiteral("zh_CN");
}

}  // namespace

QString LocaleResolver::canonicalLanguage(const QString& language) {
  // Deprecated subtags of the IANA language subtag registry and their preferred values.
  static const QHash<QString, QString> replacements = {
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  const QString lower = language.toLower();
  // A code outside the table comes back in lower case, so "IW" gives "he" and "EN" gives "en".
  return replacements.value(lower, lower);
}

QString LocaleResolver::canonicalRegion(const QString& region) {
  static const QHash<QString, QString> replacements = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
  };
  const QString upper = region.toUpper();
  return replacements.value(upper, upper);
}

LocaleTag LocaleResolver::parse(const QString& tag) {
  QString clean = tag.trimmed();
  // POSIX forms carry an encoding and a modifier: "zh_TW.UTF-8@euro".
  clean = clean.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  clean.replace(QLatin1Char('-'), QLatin1Char('_'));
  const QStringList parts = clean.split(QLatin1Char('_'), Qt::SkipEmptyParts);
  LocaleTag out;
  // Blank text yields an empty tag, which appLocaleFor maps to zh_CN and failureAppLocaleFor to
  // en_US.
  if (parts.isEmpty()) return out;
  out.language = parts[0].toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& p = parts[i];
    // A script counts only before the region, and the first match of each wins. In "zh_Hant_HK"
    // the four letters become the script and "HK" the region; "es_419" takes its three digits as
    // region. Parts of another shape, such as "POSIX" in "en_US_POSIX", are skipped.
    if (out.script.isEmpty() && out.region.isEmpty() && p.size() == 4 && isAlpha(p)) {
      out.script = titleCase(p);
    } else if (out.region.isEmpty() && ((p.size() == 2 && isAlpha(p)) || (p.size() == 3 && isDigits(p)))) {
      out.region = p.toUpper();
    }
  }
  return out;
}

LocaleTag LocaleResolver::fromQLocale(const QLocale& locale) {
  LocaleTag out;
  out.language = QLocale::languageToCode(locale.language()).toLower();
  if (locale.script() != QLocale::AnyScript) out.script = QLocale::scriptToCode(locale.script());
  if (locale.territory() != QLocale::AnyTerritory) out.region = QLocale::territoryToCode(locale.territory()).toUpper();
  return out;
}

LocaleTag LocaleResolver::system() {
  // The override goes through parse, so it may have any form that parse accepts.
  if (!systemOverride().isEmpty()) return parse(systemOverride());
  return fromQLocale(QLocale::system());
}

void LocaleResolver::setSystemOverride(const QString& tag) { systemOverride() = tag; }

QString LocaleResolver::appLocaleFor(const LocaleTag& tag) {
  const QString language = canonicalLanguage(tag.language);
  if (language == QLatin1String("en")) return QStringLiteral("en_US");
  if (language == QLatin1String("ja")) return QStringLiteral("ja_JP");
  if (language == QLatin1String("ko")) return QStringLiteral("ko_KR");
  // Tested before the Chinese rules so that the region of another language is never consulted:
  // "fr_HK" gives zh_CN, not zh_TW.
  if (language != QLatin1String("zh")) return QStringLiteral("zh_CN");
  return chineseLocale(tag);
}

QString LocaleResolver::failureAppLocaleFor(const LocaleTag& tag) {
  const QString language = canonicalLanguage(tag.language);
  if (language == QLatin1String("zh")) return chineseLocale(tag);
  if (language == QLatin1String("ja")) return QStringLiteral("ja_JP");
  if (language == QLatin1String("ko")) return QStringLiteral("ko_KR");
  return QStringLiteral("en_US");
}

}  // namespace vosk

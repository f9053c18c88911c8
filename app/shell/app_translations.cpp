/*
 * JSON resources are read once, on first use, into one table per supported locale, and stay
 * unchanged for the process. A lookup tries the asked locale, its siblings of the same language,
 * the fallback locale and at last returns the key itself; parameters are filled in afterwards. The
 * shared instance adds a current locale and a revision number, and its text and tr calls pass
 * through the same static lookup.
 */
#include "app/shell/app_translations.h"

#include "app/foundation/app_logger.h"

#include <QDir>
#include <QFile>
#include <QJSValueIterator>
#include <QQmlEngine>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

using Tables = QHash<QString, AppTranslations::Table>;

Tables loadTables() {
  Tables tables;
  // Each supported locale gets a table before any file is read. The find below can then reject
  // unknown locales, and lookup can index a supported one even when no text was loaded for it.
  for (const QString& locale : AppTranslations::supportedLocales()) tables.insert(locale, {});
  const QDir dir(QStringLiteral(":/i18n"));
  // Files come in name order, so for the same key and locale the later file wins.
  for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      AppLogger::warn(QStringLiteral("translations: cannot open ") + name);
      continue;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off; malformed text comes back as a discarded value, and
    // only that file is skipped.
    const auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      AppLogger::warn(QStringLiteral("translations: not a JSON object: ") + name);
      continue;
    }
    for (const auto& [key, entry] : doc.items()) {
      // The outer key is the text's name and the inner one the locale: {"ok": {"en_US": "OK"}}
      // stores OK under ok in the en_US table.
      if (!entry.is_object()) continue;
      const QString qkey = QString::fromStdString(key);
      for (const auto& [locale, text] : entry.items()) {
        auto it = tables.find(QString::fromStdString(locale));
        if (it == tables.end() || !text.is_string()) continue;
        it->insert(qkey, QString::fromStdString(text.get<std::string>()));
      }
    }
  }
  return tables;
}

const Tables& tables() {
  static const Tables t = loadTables();
  return t;
}

QString normalise(const QString& locale) {
  QString out = locale;
  out.replace(QLatin1Char('-'), QLatin1Char('_'));
  return out;
}

}  // namespace

const QStringList& AppTranslations::supportedLocales() {
  static const QStringList locales = {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en_US"),
                                      QStringLiteral("ja_JP"), QStringLiteral("ko_KR")};
  return locales;
}

const AppTranslations::Table& AppTranslations::table(const QString& locale) {
  // An unknown locale still needs something to refer to after the return, hence the static empty
  // table.
  static const Table empty;
  const auto& t = tables();
  auto it = t.constFind(normalise(locale));
  return it == t.constEnd() ? empty : *it;
}

QString AppTranslations::lookup(const QString& locale, const QString& key) {
  const QString code = normalise(locale);
  const auto& all = tables();
  if (auto it = all.constFind(code); it != all.constEnd())
    if (auto text = it->constFind(key); text != it->constEnd()) return *text;
  // For zh_HK the prefix is zh_, so zh_CN is tried before zh_TW, following the order of
  // supportedLocales. A bare "en" becomes en_ and finds en_US.
  const QString language = code.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_');
  for (const QString& other : supportedLocales()) {
    if (other == code || !other.startsWith(language)) continue;
    const Table& t = all[other];
    if (auto text = t.constFind(key); text != t.constEnd()) return *text;
  }
  const Table& fallback = all[QString::fromLatin1(kFallbackLocale)];
  if (auto text = fallback.constFind(key); text != fallback.constEnd()) return *text;
  return key;
}

QString AppTranslations::substitute(QString text, const Params& params) {
  // Pairs are applied in list order, each to the result of the one before: "@n files" with n = 3
  // becomes "3 files".
  for (const auto& [name, value] : params) text.replace(QLatin1Char('@') + name, value);
  return text;
}

QString AppTranslations::translate(const QString& locale, const QString& key, const Params& params) {
  return substitute(lookup(locale, key), params);
}

AppTranslations::AppTranslations(QObject* parent) : QObject(parent) {}

AppTranslations& AppTranslations::instance() {
  static AppTranslations* app = new AppTranslations();  // lives for the process, like the table
  return *app;
}

void AppTranslations::setLocale(const QString& locale) {
  const QString code = normalise(locale);
  // Compared after normalising, so en-US while en_US is current emits nothing.
  if (code == locale_) return;
  locale_ = code;
  // Raised before both signals, so a handler of either one reads the new number.
  ++revision_;
  emit localeChanged();
  emit revisionChanged();
}

QString AppTranslations::text(const QString& key, const Params& params) const {
  return translate(locale_, key, params);
}

QString AppTranslations::tr(const QString& key, const QJSValue& params) const {
  Params list;
  if (params.isObject()) {
    QJSValueIterator it(params);
    while (it.hasNext()) {
      // The iterator starts in front of the first property, so it must advance before name and
      // value are read.
      it.next();
      list.append({it.name(), it.value().toString()});
    }
  }
  return text(key, list);
}

void AppTranslations::registerQmlTypes() {
  qmlRegisterSingletonInstance("Vosk", 1, 0, "Tr", &instance());
}

}  // namespace vosk

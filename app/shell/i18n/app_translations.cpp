#include "app/shell/i18n/app_translations.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/warm_up_thread.h"

#include <QDir>
#include <QFile>
#include <QJSValueIterator>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QThreadPool>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

// Collects the texts of one locale from a group file without building the whole document:
// {"<key>": {"<locale>": "<text>", ...}, ...}.
class LocaleCollector final : public nlohmann::json_sax<nlohmann::json> {
 public:
  LocaleCollector(const std::string& locale, AppTranslations::Table& out) : locale_(locale), out_(out) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t& value) override {
    if (depth_ == 2 && field_ == locale_) out_.insert(key_, QString::fromStdString(value));
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = QString::fromStdString(name);
    else if (depth_ == 2) field_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  const std::string& locale_;
  AppTranslations::Table& out_;
  int depth_ = 0;
  QString key_;
  std::string field_;
};

// Only the locales in use are held: the current one and the fallback, loaded on first use.
std::unique_ptr<AppTranslations::Table> loadLocale(const QString& locale) {
  auto table = std::make_unique<AppTranslations::Table>();
  table->reserve(2048);
  const std::string code = locale.toStdString();
  const QDir dir(QStringLiteral(":/i18n"));
  // Filtered by hand: a wildcard filter would compile a regular expression on the start path.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    if (!name.endsWith(QLatin1String(".json"))) continue;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      AppLogger::warn(QStringLiteral("translations: cannot open ") + name);
      continue;
    }
    const QByteArray bytes = file.readAll();
    AppTranslations::Table texts;
    LocaleCollector collector(code, texts);
    if (!nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &collector)) {
      AppLogger::warn(QStringLiteral("translations: not valid JSON: ") + name);
      continue;
    }
    table->insert(texts);
  }
  return table;
}

struct Cache {
  QMutex mutex;
  std::map<QString, std::unique_ptr<AppTranslations::Table>> tables;
};

Cache& cache() {
  static Cache c;
  return c;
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
  static const Table empty;
  const QString code = normalise(locale);
  if (!supportedLocales().contains(code)) return empty;
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  auto& slot = c.tables[code];
  if (!slot) slot = loadLocale(code);
  return *slot;
}

void AppTranslations::prefetch(const QString& locale) {
  const QString code = normalise(locale);
  // With one core the worker would only run instead of the UI thread: the first text loads it.
  if (!supportedLocales().contains(code) || !WarmUpThread::available()) return;
  {
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (c.tables.count(code) && c.tables[code]) return;
  }
  // The application's pool: its threads are waited for when the application ends, so the load
  // never outlives the cache it fills.
  QThreadPool::globalInstance()->start([code] { (void)table(code); });
}

QStringList AppTranslations::loadedLocales() {
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  QStringList held;
  for (const auto& [code, table] : c.tables)
    if (table) held << code;
  return held;
}

QString AppTranslations::lookup(const QString& locale, const QString& key) {
  // No locale has a text for an empty key: asking the others would load their tables for nothing.
  if (key.isEmpty()) return key;
  const QString code = normalise(locale);
  const Table& own = table(code);
  if (auto text = own.constFind(key); text != own.constEnd()) return *text;
  const QString language = code.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_');
  for (const QString& other : supportedLocales()) {
    if (other == code || !other.startsWith(language)) continue;
    const Table& t = table(other);
    if (auto text = t.constFind(key); text != t.constEnd()) return *text;
  }
  const Table& fallback = table(QString::fromLatin1(kFallbackLocale));
  if (auto text = fallback.constFind(key); text != fallback.constEnd()) return *text;
  return key;
}

QString AppTranslations::substitute(QString text, const Params& params) {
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
  // The first text of the locale is shown soon after (the boot screen's step after the first
  // frame); parsing the tables meanwhile keeps that off the UI thread. The start sets the
  // locale it already has, so this comes before the check for a change.
  prefetch(code);
  if (code == locale_) return;
  locale_ = code;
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
      it.next();
      list.append({it.name(), it.value().toString()});
    }
  }
  return text(key, list);
}

void AppTranslations::registerQmlTypes() {
  static bool registered = false;  // the shell's QML registration calls this too
  if (registered) return;
  registered = true;
  // One instance for every engine (tests build several): a singleton-instance registration
  // would bind it to the first engine that reads it.
  qmlRegisterSingletonType<AppTranslations>("Vosk", 1, 0, "Tr", [](QQmlEngine*, QJSEngine*) -> AppTranslations* {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
  });
}

}  // namespace vosk

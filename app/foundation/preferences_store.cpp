/*
 * Keeps string, boolean and integer settings in one JSON object held by store_: lookups read the
 * copy in memory, and changes go to memory first and then to disk. A caller gets an instance
 * through open(), which loads the file before handing it over, so the getters need no waiting. A
 * getter answers none for a missing key and for a value of another JSON type alike. Each setter
 * returns the task of persist(), which the caller can await.
 */
#include "app/foundation/preferences_store.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <nlohmann/json.hpp>

namespace vosk {

QString PreferencesStore::fileName() { return QStringLiteral("secure_prefs.json"); }

PreferencesStore::PreferencesStore(const QString& path) : store_(JsonFileStore::Options{path, QString()}) {}

QCoro::Task<std::unique_ptr<PreferencesStore>> PreferencesStore::open(const QString& folder, OnDamage onDamage) {
  const QString dir = folder.isEmpty() ? AppPaths::supportDir() : folder;
  if (dir.isEmpty()) throw StoreFileException("preferences store: no application support folder");
  std::unique_ptr<PreferencesStore> prefs(new PreferencesStore(QDir(dir).filePath(fileName())));
  const JsonFileStore::LoadReport report = prefs->store_.load(onDamage == OnDamage::SetAside);
  // Tested before the damage mode, so a file that cannot be read stops the opening even under
  // SetAside; starting empty here could later overwrite contents that are still good.
  if (report.ioError)
    throw StoreFileException(QStringLiteral("preferences store: %1 %2").arg(prefs->filePath(), report.problem).toStdString());
  if (report.source == JsonFileStore::LoadSource::StartedEmpty && onDamage == OnDamage::Fail)
    throw StoreFileException(QStringLiteral("preferences store: %1 %2").arg(prefs->filePath(), report.problem).toStdString());
  // Reached only with SetAside, as Fail has thrown above. The log gets bare file names, without
  // the folder.
  if (report.source == JsonFileStore::LoadSource::StartedEmpty)
    AppLogger::error(QStringLiteral("prefs: %1 unreadable (%2), kept as %3; starting empty")
                         .arg(fileName(), report.problem, JsonFileStore::corruptPathFor(fileName())));
  co_return prefs;
}

QStringList PreferencesStore::keys() const {
  QStringList out;
  for (auto it = store_.data().begin(); it != store_.data().end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

bool PreferencesStore::contains(const QString& key) const { return store_.data().contains(key.toStdString()); }

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const auto it = store_.data().find(key.toStdString());
  if (it == store_.data().end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const auto it = store_.data().find(key.toStdString());
  if (it == store_.data().end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
  const auto it = store_.data().find(key.toStdString());
  // The parser keeps non-negative numbers as unsigned, so 9223372036854775808, one above
  // INT64_MAX, would turn negative in the cast; it gives none instead. A number written as 3.0 is
  // a float and gives none too.
  if (it == store_.data().end() || !it->is_number_integer() ||
      (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
    return std::nullopt;
  return it->get<qint64>();
}

QCoro::Task<void> PreferencesStore::setString(const QString& key, const QString& value) {
  store_.mutableData()[key.toStdString()] = value.toStdString();
  return store_.persist();
}

QCoro::Task<void> PreferencesStore::setStrings(const QList<std::pair<QString, QString>>& entries) {
  // A key that occurs twice ends with its later value, and an empty list still calls persist().
  for (const auto& [key, value] : entries) store_.mutableData()[key.toStdString()] = value.toStdString();
  return store_.persist();
}

QCoro::Task<void> PreferencesStore::setBool(const QString& key, bool value) {
  store_.mutableData()[key.toStdString()] = value;
  return store_.persist();
}

QCoro::Task<void> PreferencesStore::setInt(const QString& key, qint64 value) {
  store_.mutableData()[key.toStdString()] = value;
  return store_.persist();
}

QCoro::Task<void> PreferencesStore::remove(const QString& key) {
  store_.mutableData().erase(key.toStdString());
  return store_.persist();
}

QString PreferencesStore::filePath() const { return store_.path(); }

}  // namespace vosk

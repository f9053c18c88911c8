/*
 * Keeps typed key-value settings in one JSON object, which a JsonFileStore holds in memory and
 * writes to a data file with a backup. Reads are answered from memory; changes alter memory first
 * and then return the task of the store's persist(). The typed readers go through read(), which
 * drops a value whose JSON type is not the expected one, whereas readInt() converts what it can
 * and changes nothing. open() has to load the file before the values in it can be read.
 */
#include "app/foundation/local_storage.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

bool hasType(const nlohmann::json& v, LocalStorage::Type t) {
  switch (t) {
    case LocalStorage::Type::String: return v.is_string();
    case LocalStorage::Type::Bool: return v.is_boolean();
    // True for signed and unsigned JSON integers alike, but not for a float such as 3.0.
    case LocalStorage::Type::Int: return v.is_number_integer();
    case LocalStorage::Type::Double: return v.is_number_float();
    case LocalStorage::Type::List: return v.is_array();
    case LocalStorage::Type::Map: return v.is_object();
  }
  return false;
}

// Accepts an optional sign followed by decimal digits and nothing else: "+42" gives 42, while "",
// "-", " 42" and "4.2" give none, as does a number outside the qint64 range.
std::optional<qint64> parseDecimal(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulate as a negative number so that the minimum value parses too.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const int digit = s[i] - '0';
    // Tests for overflow before multiplying. With value at -922337203685477580, a next digit of 8
    // passes and gives exactly the minimum; for 9 the limit becomes -922337203685477579, so the
    // number is rejected.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so negating it would overflow.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

// Drops the fraction towards zero (-2.9 becomes -2). NaN becomes 0 and values out of range are
// clamped, because casting them to qint64 would be undefined.
qint64 truncateToInt(double d) {
  constexpr double kMaxD = 9223372036854775807.0;  // rounds to 2^63
  if (std::isnan(d)) return 0;
  if (d >= kMaxD) return std::numeric_limits<qint64>::max();
  if (d <= -kMaxD) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::trunc(d));
}

}  // namespace

QString LocalStorage::dataFileName() { return QStringLiteral("local_storage.json"); }
QString LocalStorage::backupFileName() { return QStringLiteral("local_storage.json.bak"); }

// An empty folder gives empty paths rather than file names relative to the working directory.
LocalStorage::LocalStorage(const QString& folder)
    : store_(JsonFileStore::Options{
          folder.isEmpty() ? QString() : QDir(folder).filePath(dataFileName()),
          folder.isEmpty() ? QString() : QDir(folder).filePath(backupFileName()),
      }) {}

QCoro::Task<std::unique_ptr<LocalStorage>> LocalStorage::open(const QString& folder) {
  const QString dir = folder.isEmpty() ? AppPaths::supportDir() : folder;
  std::unique_ptr<LocalStorage> storage(new LocalStorage(dir));
  // Nothing is loaded in this case. Later writes still change the values in memory, but their
  // tasks fail because writeAtomically() refuses an empty path.
  if (dir.isEmpty()) {
    AppLogger::error(QStringLiteral("LocalStorage: no application support folder, values are kept in memory only"));
    co_return storage;
  }
  // Runs with recovery on, so a damaged data file is renamed and the backup tried before this
  // returns. The store only reports the outcome; logging it is done here.
  const JsonFileStore::LoadReport report = storage->store_.load();
  const QString name = dataFileName();
  switch (report.source) {
    case JsonFileStore::LoadSource::Missing:
    case JsonFileStore::LoadSource::DataFile:
      break;
    case JsonFileStore::LoadSource::RestoredFromBackup:
      AppLogger::warn(QStringLiteral("LocalStorage: %1 unreadable (%2), kept as %3; restored from %4")
                          .arg(name, report.problem, JsonFileStore::corruptPathFor(name), backupFileName()));
      break;
    case JsonFileStore::LoadSource::StartedEmpty:
      AppLogger::error(QStringLiteral("LocalStorage: %1 unreadable (%2), kept as %3; backup unusable (%4), starting empty")
                           .arg(name, report.problem, JsonFileStore::corruptPathFor(name), report.backupProblem));
      break;
  }
  co_return storage;
}

std::optional<nlohmann::json> LocalStorage::read(const QString& key, Type expected) {
  const nlohmann::json& data = store_.data();
  const auto it = data.find(key.toStdString());
  // A stored null reads as absent but stays in the file; only a value of a wrong type is dropped.
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (hasType(*it, expected)) return *it;
  // The reference passed here points into the stored object and is dead once dropDrifted() has
  // erased the key, so it must not be used afterwards.
  dropDrifted(key, *it);
  return std::nullopt;
}

QString LocalStorage::readString(const QString& key, const QString& defaultValue) {
  const auto v = read(key, Type::String);
  return v ? QString::fromStdString(v->get<std::string>()) : defaultValue;
}

bool LocalStorage::readBool(const QString& key, bool defaultValue) {
  const auto v = read(key, Type::Bool);
  return v ? v->get<bool>() : defaultValue;
}

// Lenient where read() is strict: floats are truncated and decimal strings parsed. Null, booleans,
// lists, maps and unparsable strings give the default, and the stored value stays as it is.
qint64 LocalStorage::readInt(const QString& key, qint64 defaultValue) const {
  const nlohmann::json& data = store_.data();
  const auto it = data.find(key.toStdString());
  if (it == data.end()) return defaultValue;
  // Must come before the is_number_integer() test, which is also true for unsigned values; those
  // above the qint64 maximum are clamped to it here instead of wrapping to a negative number.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                              : static_cast<qint64>(u);
  }
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) return truncateToInt(it->get<double>());
  if (it->is_string()) return parseDecimal(it->get<std::string>()).value_or(defaultValue);
  return defaultValue;
}

std::optional<nlohmann::json> LocalStorage::readMap(const QString& key) { return read(key, Type::Map); }
std::optional<nlohmann::json> LocalStorage::readList(const QString& key) { return read(key, Type::List); }

void LocalStorage::dropDrifted(const QString& key, const nlohmann::json& value) {
  // Console only: a drifted value is expected after an upgrade and not worth a log line.
  const QString line =
      QStringLiteral("LocalStorage: dropping type-drifted key=%1 (%2)").arg(key, typeName(value));
  std::fprintf(stderr, "%s\n", qPrintable(line));
  // Erasing destroys what value refers to, so the line above has to be built first.
  store_.mutableData().erase(key.toStdString());
  // The reader does not wait for this write; persistLater() logs a failure itself.
  store_.persistLater();
}

QString LocalStorage::typeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return QStringLiteral("string");
    case nlohmann::json::value_t::boolean: return QStringLiteral("bool");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return QStringLiteral("int");
    case nlohmann::json::value_t::number_float: return QStringLiteral("double");
    case nlohmann::json::value_t::array: return QStringLiteral("list");
    case nlohmann::json::value_t::object: return QStringLiteral("map");
    case nlohmann::json::value_t::null: return QStringLiteral("null");
    default: return QStringLiteral("other");
  }
}

QCoro::Task<void> LocalStorage::write(const QString& key, nlohmann::json value) {
  // Memory has to change before persist() is called, since persist() may serialize the object
  // right away. A read straight after this call sees the new value, whether or not the file has
  // been written.
  store_.mutableData()[key.toStdString()] = std::move(value);
  return store_.persist();
}
QCoro::Task<void> LocalStorage::write(const QString& key, const QString& value) {
  return write(key, nlohmann::json(value.toStdString()));
}
// Without this overload a string literal would pick the bool one, because pointer to bool is a
// built-in conversion and QString needs a user-defined one. Null is stored as an empty string.
QCoro::Task<void> LocalStorage::write(const QString& key, const char* value) {
  return write(key, nlohmann::json(std::string(value ? value : "")));
}
QCoro::Task<void> LocalStorage::write(const QString& key, bool value) { return write(key, nlohmann::json(value)); }
// Keeps a call with a plain int unambiguous: bool, qint64 and double would otherwise match equally
// well.
QCoro::Task<void> LocalStorage::write(const QString& key, int value) {
  return write(key, nlohmann::json(static_cast<qint64>(value)));
}
QCoro::Task<void> LocalStorage::write(const QString& key, qint64 value) { return write(key, nlohmann::json(value)); }
QCoro::Task<void> LocalStorage::write(const QString& key, double value) { return write(key, nlohmann::json(value)); }

QCoro::Task<void> LocalStorage::remove(const QString& key) {
  // Erasing an absent key is harmless; persist() still runs, but the store skips the file write
  // when the bytes equal what it last loaded or wrote.
  store_.mutableData().erase(key.toStdString());
  return store_.persist();
}

QCoro::Task<void> LocalStorage::erase() {
  // Replaced by an empty object, not null, because load() accepts nothing but a JSON object.
  store_.mutableData() = nlohmann::json::object();
  return store_.persist();
}

QCoro::Task<void> LocalStorage::flushed() { return store_.flushed(); }

bool LocalStorage::contains(const QString& key) const { return store_.data().contains(key.toStdString()); }
QString LocalStorage::dataFilePath() const { return store_.path(); }

}  // namespace vosk

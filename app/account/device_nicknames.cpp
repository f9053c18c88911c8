/*
 * Keeps the nicknames as one JSON text under a single storage key. Each lookup and each write
 * parses that text afresh, so no copy in memory can go stale, and a write starts from the map it
 * has just read so that the names of other devices survive.
 */
#include "app/account/device_nicknames.h"

#include "app/foundation/local_storage.h"

#include <nlohmann/json.hpp>

namespace vosk {

QHash<QString, QString> DeviceNicknames::read() const {
  QHash<QString, QString> out;
  if (!storage_) return out;
  const QString text = storage_->readString(QString::fromLatin1(kKey));
  if (text.isEmpty()) return out;
  const nlohmann::json decoded = nlohmann::json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (!decoded.is_object()) return out;
  for (const auto& [id, name] : decoded.items()) {
    // One value that is not a text discards the whole map, including entries already copied into
    // `out`. For {"a":"Desk","b":5} the result is empty, and the next write starts from that empty
    // map.
    if (!name.is_string()) return {};
    out.insert(QString::fromStdString(id), QString::fromStdString(name.get<std::string>()));
  }
  return out;
}

std::optional<QString> DeviceNicknames::lookup(const QString& deviceId) const {
  const QHash<QString, QString> map = read();
  const auto it = map.constFind(deviceId);
  if (it == map.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<bool> DeviceNicknames::write(QString deviceId, QString nickname) {
  if (!storage_) co_return false;
  QHash<QString, QString> map = read();
  map.insert(deviceId, nickname);
  nlohmann::json object = nlohmann::json::object();
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) object[it.key().toStdString()] = it.value().toStdString();
  const QString key = QString::fromLatin1(kKey);
  const QString text = QString::fromStdString(object.dump());
  QCoro::Task<void> written = storage_->write(key, text);
  co_await std::move(written);
  co_return true;
}

}  // namespace vosk

/*
 * Merges entries into a JSON settings file by reading the old object, overwriting or appending
 * keys, and replacing the file in one step.
 */
#include "sim/provider/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vosk::sim {

bool mergeSettingsFile(const QString& path, const nlohmann::ordered_json& entries, QString* error) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = existing.readAll();
    // With exceptions off, bad JSON yields a discarded value that is not an object, so j stays
    // empty.
    auto old = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (old.is_object()) j = std::move(old);
  }
  for (const auto& [key, value] : entries.items()) j[key] = value;
  const QFileInfo info(path);
  QSaveFile file(path);
  if (!QDir().mkpath(info.absolutePath()) || !file.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  file.write(QByteArray::fromStdString(j.dump(2)) + '\n');
  // An earlier failed write also surfaces here, and the old file then stays as it was.
  if (!file.commit()) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace vosk::sim

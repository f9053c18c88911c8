#pragma once
#include "app/foundation/json_file_store.h"

#include <QCoro/QCoroFwd>
#include <QString>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace vosk {

// The string-keyed JSON file under the sealed secure store: it lists its keys and holds strings,
// booleans and integers. Kept apart from the key-value store so that the local data reset and the
// secure store can handle it on its own. Writes are atomic (see JsonFileStore); there is no backup
// copy, so that removed secrets do not linger in a second file.
class PreferencesStore {
 public:
  static QString fileName();  // "secure_prefs.json"

  // What open() does with a file that is not a JSON object.
  enum class OnDamage {
    SetAside,  // keep it as "<name>.corrupt" (logged) and start empty: the application still starts
    Fail,      // fail with StoreFileException and leave the file where it is (the reset deletes it)
  };

  // Opens the file in folder (the support folder by default). Fails with StoreFileException when
  // no folder is known or the file exists but cannot be read at all.
  static QCoro::Task<std::unique_ptr<PreferencesStore>> open(const QString& folder = {},
                                                             OnDamage onDamage = OnDamage::SetAside);

  QStringList keys() const;  // in the store's order
  bool contains(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;  // none when missing or not a string
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;

  QCoro::Task<void> setString(const QString& key, const QString& value);
  // Every pair in one write of the file: after a crash it holds all of them or none.
  QCoro::Task<void> setStrings(const QList<std::pair<QString, QString>>& entries);
  QCoro::Task<void> setBool(const QString& key, bool value);
  QCoro::Task<void> setInt(const QString& key, qint64 value);
  QCoro::Task<void> remove(const QString& key);

  QString filePath() const;

 private:
  explicit PreferencesStore(const QString& path);
  JsonFileStore store_;
};

}  // namespace vosk

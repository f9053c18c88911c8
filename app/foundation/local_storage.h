#pragma once
#include "app/foundation/json_file_store.h"

#include <QCoro/QCoroFwd>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk {

// The application's plain (not secret) key-value store: one JSON object file with a backup in
// the application support folder. Reads are synchronous from memory; write/remove/erase change
// memory at once and complete when the file has been written (failing with StoreFileException
// when it could not be).
//
// A stored value whose type no longer matches what its reader expects is dropped on read, so a
// value written by an older build with another type cannot break a newer one. readInt is the
// exception: it converts numbers and numeric texts and never drops anything.
class LocalStorage {
 public:
  enum class Type { String, Bool, Int, Double, List, Map };

  // The file names in the support folder (also used by the legacy migration, the fresh-install
  // probe and the local data reset).
  static QString dataFileName();    // "local_storage.json"
  static QString backupFileName();  // "local_storage.json.bak"

  // Opens the store in the given folder (the support folder by default) and loads its file.
  // A damaged file is kept as "<name>.corrupt" and the store starts from the backup or empty;
  // opening never fails.
  static QCoro::Task<std::unique_ptr<LocalStorage>> open(const QString& folder = {});

  // The typed read: the value when it has the expected type; none when missing (or null);
  // a value of another type is dropped (removed without waiting for the file) and reads as none.
  std::optional<nlohmann::json> read(const QString& key, Type expected);
  QString readString(const QString& key, const QString& defaultValue = {});
  bool readBool(const QString& key, bool defaultValue = false);
  // Integers as stored; other numbers truncated towards zero; decimal texts parsed; else default.
  qint64 readInt(const QString& key, qint64 defaultValue = 0) const;
  std::optional<nlohmann::json> readMap(const QString& key);
  std::optional<nlohmann::json> readList(const QString& key);

  QCoro::Task<void> write(const QString& key, nlohmann::json value);
  QCoro::Task<void> write(const QString& key, const QString& value);
  QCoro::Task<void> write(const QString& key, const char* value);
  QCoro::Task<void> write(const QString& key, bool value);
  QCoro::Task<void> write(const QString& key, int value);
  QCoro::Task<void> write(const QString& key, qint64 value);
  QCoro::Task<void> write(const QString& key, double value);
  QCoro::Task<void> remove(const QString& key);
  QCoro::Task<void> erase();

  // Holds the writes started during its life: the changes go to the file in one write when it
  // ends. Start the writes inside it and await them after it.
  class Together {
   public:
    explicit Together(LocalStorage& storage) : storage_(storage) { storage_.store_.holdWrites(); }
    ~Together() { storage_.store_.releaseWrites(); }
    Together(const Together&) = delete;
    Together& operator=(const Together&) = delete;

   private:
    LocalStorage& storage_;
  };

  // Completes once every change made so far is on disk (or its write failed), including the
  // writes nobody awaits: a dropped value, a removal done in passing.
  QCoro::Task<void> flushed();

  bool contains(const QString& key) const;
  QString dataFilePath() const;

  // The console text of a drifted value's type ("int", "double", "string", "bool", "list", "map").
  static QString typeName(const nlohmann::json& value);

 private:
  explicit LocalStorage(const QString& folder);
  void dropDrifted(const QString& key, const nlohmann::json& value);

  JsonFileStore store_;
};

}  // namespace vosk

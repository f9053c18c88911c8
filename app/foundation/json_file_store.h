#pragma once
#include <QByteArray>
#include <QCoro/QCoroFwd>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

namespace vosk {

// A file of the store could not be read or written.
class StoreFileException : public std::runtime_error {
 public:
  explicit StoreFileException(const std::string& what) : std::runtime_error(what) {}
};

// One JSON object held in memory and persisted to one file. The engine under the key-value store
// and the preferences store.
//
// Writes never leave a half-written file: each one goes to a temporary file that replaces the
// data file only once it is complete and flushed (QSaveFile). With a backup path, the previous
// good content is written to the backup file first, so a data file damaged from outside can be
// recovered. File work runs on a private worker thread, one write at a time; changes made while a
// write runs are written together by the next one, and every persist() completes once a write
// that contains its change has finished (or fails with StoreFileException when it did not).
//
// A data file that is not a JSON object (garbage, truncated, another JSON type) is never
// destroyed: it is renamed to "<file>.corrupt" and the store starts from the backup when that is
// good, else empty. The caller logs the outcome.
class JsonFileStore {
 public:
  struct Options {
    QString path;        // the data file
    QString backupPath;  // empty: no backup file
  };

  enum class LoadSource {
    Missing,             // no data file: empty store
    DataFile,            // the data file was good
    RestoredFromBackup,  // the data file was unreadable; the backup was good and is now the data file
    StartedEmpty,        // the data file (and the backup, when there is one) were unreadable
  };
  struct LoadReport {
    LoadSource source = LoadSource::Missing;
    QString problem;      // why the data file was set aside; empty when it was fine or missing
    QString backupProblem;
    bool ioError = false;  // the data file exists but could not be opened or read
  };

  explicit JsonFileStore(Options options);
  ~JsonFileStore();  // finishes pending writes before it returns; none starts after it
  JsonFileStore(const JsonFileStore&) = delete;
  JsonFileStore& operator=(const JsonFileStore&) = delete;

  // Reads the file synchronously into memory (replacing what is there). Never throws. With
  // recover false, a damaged data file is reported (source StartedEmpty) but left untouched.
  LoadReport load(bool recover = true);

  const QString& path() const;
  const QString& backupPath() const;

  // The in-memory object; mutate it through mutate() so the change gets persisted.
  const nlohmann::json& data() const;
  nlohmann::json& mutableData();
  // Writes the current state; completes when a write that includes it has finished.
  QCoro::Task<void> persist();
  // Starts a write of the current state without waiting for it.
  void persistLater();
  // While held (the calls nest), writes wait: the changes made meanwhile go to the file in one
  // write once the last hold is released. A write awaited while held waits for the release.
  void holdWrites();
  void releaseWrites();
  // Completes once no write is running or waiting, including those nobody waits for (a dropped
  // value, persistLater). Never fails: a failed write is reported to its own caller.
  QCoro::Task<void> flushed();

  // Test hook, called on the worker thread after a temporary file has been filled and before it
  // replaces its target. Return true to make that write fail there (as a crash or a full disk
  // would), leaving the target untouched. It may also block to hold a write in flight.
  using WriteFault = std::function<bool(const QString& targetPath)>;
  static void setWriteFaultForTesting(WriteFault fault);

  // Writes bytes to path atomically (temporary file, flush, rename). Empty error on success.
  static QString writeAtomically(const QString& path, const QByteArray& bytes);

  // The name a damaged file is kept under.
  static QString corruptPathFor(const QString& path);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace vosk

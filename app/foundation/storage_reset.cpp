/*
 * Clears the key-value store, the sealed store and the legacy store, picking the route by what the
 * caller has open. resetAll handles the key-value side first and the secure side second. With an
 * open SecureStorage it wipes through that object; without one it opens the preferences itself,
 * wipes them and removes the key file. Both secure routes end in legacyDeleteAll. A failed erase
 * or preferences wipe falls back to deleting the files.
 */
#include "app/foundation/storage_reset.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/with_timeout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vosk {
namespace {

QString describe(const std::exception_ptr& e) { return AppLogger::describe(e); }

// Holds the preferences store for as long as the wipe runs, also when its caller stopped waiting.
QCoro::Task<void> wipeOwned(std::shared_ptr<PreferencesStore> prefs) { co_await SealedStore::wipeEntries(*prefs); }

// Opening and wiping have separate limits of 5000 ms, so together they can take about 10 seconds.
// An error from either reaches staticSecureWipe, which then deletes the preferences file.
QCoro::Task<void> openAndWipePrefs() {
  std::unique_ptr<PreferencesStore> opened =
      co_await withTimeout(PreferencesStore::open({}, PreferencesStore::OnDamage::Fail), StorageReset::kPrefsTimeoutMs, QStringLiteral("preferences open"));
  // Shared so that wipeOwned can keep its own copy in its coroutine frame; a sole owner here would
  // destroy the store on a timeout.
  std::shared_ptr<PreferencesStore> prefs(std::move(opened));
  co_await withTimeout(wipeOwned(prefs), StorageReset::kPrefsTimeoutMs, QStringLiteral("preferences wipe"));
}

}  // namespace

QCoro::Task<void> StorageReset::resetAll(LocalStorage* localStorage, SecureStorage* secureStorage,
                                         std::shared_ptr<LegacySecureStore> legacy) {
  if (!localStorage) {
    deleteKeyValueFiles();
  } else {
    try {
      co_await localStorage->erase();
    } catch (...) {
      AppLogger::warn(QStringLiteral("StorageReset: erase failed, deleting files: %1").arg(describe(std::current_exception())));
      deleteKeyValueFiles();
    }
  }
  // An erase error has been caught above, so the secure side is still wiped after it.
  if (!secureStorage) co_await staticSecureWipe(std::move(legacy));
  else co_await wipeSecureStore(*secureStorage, std::move(legacy));
}

void StorageReset::deleteKeyValueFiles() {
  const QString dir = AppPaths::supportDir();
  // With an empty folder the file names would resolve against the current working directory, so
  // nothing is deleted then.
  if (dir.isEmpty()) {
    AppLogger::error(QStringLiteral("StorageReset: wiping the key-value store's files failed"),
                     QStringLiteral("no application support folder"));
    return;
  }
  for (const QString& name : {LocalStorage::dataFileName(), LocalStorage::backupFileName()}) {
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path)) QFile::remove(path);  // one file failing does not stop the other
  }
}

// Each stage deals with its own failure, so a preferences wipe that fails does not keep the key
// file or the legacy store from being cleared.
QCoro::Task<void> StorageReset::staticSecureWipe(std::shared_ptr<LegacySecureStore> legacy) {
  try {
    co_await openAndWipePrefs();
  } catch (...) {
    AppLogger::warn(QStringLiteral("vsec: static wipe prefs failed: %1").arg(describe(std::current_exception())));
    deleteBrokenPrefs();
  }

  const QString keyFile = SealedStore::keyFilePath();
  if (!keyFile.isEmpty() && QFileInfo::exists(keyFile)) {
    QFile file(keyFile);
    if (!file.remove())
      AppLogger::warn(QStringLiteral("vsec: static wipe key failed: %1").arg(file.errorString()));
  }

  // Kept out of the co_await expression: GCC 12 mishandles temporaries of a conditional there.
  if (!legacy) legacy = LegacySecureStore::createDefault();
  co_await legacyDeleteAll(legacy);
}

QCoro::Task<void> StorageReset::wipeSecureStore(SecureStorage& secureStorage, std::shared_ptr<LegacySecureStore> legacy) {
  if (!legacy) legacy = secureStorage.sealedStore().options().legacy;
  if (!legacy) legacy = LegacySecureStore::createDefault();
  co_await secureStorage.sealedStore().wipeAll();
  co_await legacyDeleteAll(legacy);
}

QCoro::Task<void> StorageReset::legacyDeleteAll(std::shared_ptr<LegacySecureStore> legacy) {
  if (!legacy) co_return;
  // Once with the option set of the import and once with the other; on this platform the two
  // sets are the same store, so both calls go to it.
  for (int round = 0; round < 2; ++round) {
    // The try is inside the loop so that a failed or timed-out first round does not cancel the
    // second. At 10000 ms each, the two rounds can take about 20 seconds.
    try {
      co_await withTimeout(legacy->deleteAll(), kLegacyDeleteAllTimeoutMs, QStringLiteral("legacy deleteAll"));
    } catch (...) {
      AppLogger::warn(QStringLiteral("secure wipe: deleteAll failed: %1").arg(describe(std::current_exception())));
    }
  }
}

// Both outcomes of the removal are logged as warnings; a file that is already gone is passed over
// silently.
void StorageReset::deleteBrokenPrefs(const QString& folder) {
  const QString dir = folder.isEmpty() ? AppPaths::supportDir() : folder;
  if (dir.isEmpty()) {
    AppLogger::warn(QStringLiteral("vsec: substrate cleanup failed: no application support folder"));
    return;
  }
  const QString path = QDir(dir).filePath(PreferencesStore::fileName());
  if (!QFileInfo::exists(path)) return;
  // A QFile object instead of the static remove, because the log line needs its errorString.
  QFile file(path);
  if (file.remove()) AppLogger::warn(QStringLiteral("vsec: deleted broken prefs substrate %1").arg(path));
  else AppLogger::warn(QStringLiteral("vsec: substrate delete failed %1: %2").arg(path, file.errorString()));
}

}  // namespace vosk

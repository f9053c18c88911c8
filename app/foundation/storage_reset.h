#pragma once
#include "app/foundation/legacy_secure_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vosk {

class LocalStorage;
class SecureStorage;

// Gets the application out of a broken local state: deletes or wipes the key-value store, the
// sealed secure store (entries and key file) and the platform's legacy secure store. Works on
// open stores when it has them and on their files alone when they were never opened. Every step
// logs and carries on; nothing here ever fails its caller.
class StorageReset {
 public:
  static constexpr qint64 kPrefsTimeoutMs = 5'000;
  static constexpr qint64 kLegacyDeleteAllTimeoutMs = 10'000;

  // legacy: the platform's legacy store; by default the secure store's own, else the platform's.
  static QCoro::Task<void> resetAll(LocalStorage* localStorage, SecureStorage* secureStorage,
                                    std::shared_ptr<LegacySecureStore> legacy = nullptr);

  static void deleteKeyValueFiles();
  static QCoro::Task<void> staticSecureWipe(std::shared_ptr<LegacySecureStore> legacy = nullptr);
  static QCoro::Task<void> wipeSecureStore(SecureStorage& secureStorage,
                                           std::shared_ptr<LegacySecureStore> legacy = nullptr);
  static QCoro::Task<void> legacyDeleteAll(std::shared_ptr<LegacySecureStore> legacy);
  // Deletes the preferences file in folder (the support folder when empty).
  static void deleteBrokenPrefs(const QString& folder = {});
};

}  // namespace vosk

#pragma once
#include "app/foundation/legacy_secure_store.h"
#include "app/foundation/preferences_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vosk {

struct SealedStoreOptions {
  // The names the one-time legacy import looks for, in this order.
  QStringList secretNames = defaultSecretNames();
  // The platform's legacy store; none means there is nothing to import.
  std::shared_ptr<LegacySecureStore> legacy;
  // The bootstrap saw no earlier installation: the legacy import is skipped.
  bool freshInstall = false;
  // Where the key file and the preferences file live; empty means the support folder.
  QString folder;

  static QStringList defaultSecretNames();  // auth_token, saved_credentials, app_device_id, ...
};

// The engine of the sealed secure store. Each secret is an entry of the preferences store:
//   key   "vs1." + base64url(HMAC-SHA256(hmacKey, name)) without "=",
//   value "vs1:" + base64(nonce(12) | AES-256-GCM ciphertext | tag(16)), associated data = name,
// with both keys read from the 64-byte key file `vsec.key` (AES key, then HMAC key).
//
// Operations run strictly one after another through one queue. The first one initialises the
// store (preferences, keys, one-time legacy import) within 25 s; every body then has 5 s. A caller
// whose operation exceeds its limit gets StorageUnavailableException at once, but the queue only
// moves on once that body has really ended: a timed-out body is cancelled before it changes
// anything further, and the next operation never overtakes it. So a write that timed out can
// never land after a later delete of the same name. An operation that cannot even get its turn
// within 60 s fails without ever running.
//
// Construction touches no file. Every failure reaches the caller as StorageUnavailableException.
class SealedStore {
 public:
  static constexpr qint64 kInitTimeoutMs = 25'000;
  static constexpr qint64 kBodyTimeoutMs = 5'000;
  static constexpr qint64 kLegacyTimeoutMs = 3'000;
  static constexpr qint64 kTurnWaitLimitMs = 60'000;
  static constexpr int kKeyFileSize = 64;

  static QString keyFileName();      // "vsec.key"
  static QString migratedKey();      // "vs1.migrated"
  static QString migrAttemptsKey();  // "vs1.migr_attempts"

  explicit SealedStore(SealedStoreOptions options);
  ~SealedStore();
  SealedStore(const SealedStore&) = delete;
  SealedStore& operator=(const SealedStore&) = delete;

  QCoro::Task<std::optional<QString>> read(const QString& name);
  QCoro::Task<void> write(const QString& name, const QString& value);
  // Writes every pair as one operation and one write of the file: after a crash the store holds
  // all of them or none (the values they replace).
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries);
  QCoro::Task<void> remove(const QString& name);  // the "delete" operation
  // Empties the store and replaces the key file; never fails (a failure is logged, the store
  // forgets its initialisation and the preferences file is deleted).
  QCoro::Task<void> wipeAll();

  // Removes every sealed entry of prefs ("vs1." keys except the two import flags), one by one.
  static QCoro::Task<void> wipeEntries(PreferencesStore& prefs);
  // The key file in folder (the support folder when empty); empty when no folder is known.
  static QString keyFilePath(const QString& folder = {});

  const SealedStoreOptions& options() const;

  struct Impl;  // shared with the queued steps, which may outlive the store object

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vosk

#pragma once
#include "app/account/saved_credential.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace vosk {

class LocalStorage;
class PreferencesStore;
class SecretStore;

// The last three accounts that signed in or registered here, most recent first, for the sign-in
// screen to fill in. The passwords live only in the sealed secure store (one entry holding the
// whole list); nothing here logs them. Sign-out leaves the list alone.
class CredentialsStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY entriesChanged)
 public:
  static constexpr const char* kEntryName = "saved_credentials";
  static constexpr const char* kMigratedKey = "creds.legacy_migrated";
  static constexpr const char* kLegacyEmail = "USER_EMAIL";
  static constexpr const char* kLegacyPassword = "USER_PASSWORD";
  static constexpr int kMaxEntries = 3;

  // Opens the preferences file where an older client kept one e-mail and password in the clear.
  using PreferencesOpener = std::function<QCoro::Task<std::unique_ptr<PreferencesStore>>()>;

  CredentialsStore(SecretStore* secureStorage, LocalStorage* localStorage, PreferencesOpener openPreferences = {},
                   QObject* parent = nullptr);
  ~CredentialsStore() override;

  const QList<SavedCredential>& entries() const { return entries_; }
  int count() const { return int(entries_.size()); }
  std::optional<SavedCredential> first() const;

  QCoro::Task<void> load();  // never fails
  // Moves the account to the front (replacing its entry), keeps three; fails when the write fails.
  QCoro::Task<void> remember(QString email, QString password);
  // Drops the account's entry (after the account was deleted); fails when the write fails.
  QCoro::Task<void> forget(QString email);
  QCoro::Task<void> save();
  QCoro::Task<void> clear();          // errors ignored
  QCoro::Task<void> migrateLegacy();  // never fails
  // Empties the list in memory only (the secure store was wiped underneath).
  void forgetLoaded() { setEntries({}); }

 signals:
  void entriesChanged();

 private:
  void setEntries(QList<SavedCredential> entries);

  SecretStore* secure_;
  LocalStorage* local_;
  PreferencesOpener openPreferences_;
  QList<SavedCredential> entries_;
};

}  // namespace vosk

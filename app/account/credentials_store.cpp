/*
 * Keeps a short account list in memory and mirrors it as one JSON array in a single secure-store
 * entry. load fills the list and turns to migrateLegacy when the entry is absent or empty.
 * remember and forget change the list first and then rewrite the whole entry through save, so a
 * failed write leaves the new list in memory. Changes to the list go through setEntries, which is
 * what emits entriesChanged.
 */
#include "app/account/credentials_store.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/secret_store.h"

#include <QPointer>

namespace vosk {

CredentialsStore::CredentialsStore(SecretStore* secureStorage, LocalStorage* localStorage,
                                   PreferencesOpener openPreferences, QObject* parent)
    : QObject(parent), secure_(secureStorage), local_(localStorage), openPreferences_(std::move(openPreferences)) {
  // Calling an empty std::function throws, so migrateLegacy needs an opener even when none was
  // given.
  if (!openPreferences_) openPreferences_ = [] { return PreferencesStore::open(); };
}

CredentialsStore::~CredentialsStore() = default;

std::optional<SavedCredential> CredentialsStore::first() const {
  if (entries_.isEmpty()) return std::nullopt;
  return entries_.first();
}

void CredentialsStore::setEntries(QList<SavedCredential> entries) {
  // An equal list emits nothing, for example when the first account is remembered again with the
  // same password.
  if (entries == entries_) return;
  entries_ = std::move(entries);
  emit entriesChanged();
}

QCoro::Task<void> CredentialsStore::load() {
  // The object may be destroyed while the read is pending, so self is checked before any member is
  // used again.
  QPointer<CredentialsStore> self(this);
  try {
    QCoro::Task<std::optional<QString>> read = secure_->read(QString::fromLatin1(kEntryName));
    const std::optional<QString> text = co_await std::move(read);
    if (!self) co_return;
    if (!text || text->isEmpty()) {
      { auto next = migrateLegacy(); co_await std::move(next); }
      co_return;
    }
    // The parser's message could quote the text; the log line says only that it was not JSON.
    const Json decoded = Json::parse(text->toStdString(), nullptr, false);
    if (decoded.is_discarded()) {
      AppLogger::error(QStringLiteral("CredentialsStore.load: corrupt blob, dropping"), QStringLiteral("invalid JSON"));
      { auto next = clear(); co_await std::move(next); }
      co_return;
    }
    // Valid JSON of another shape, such as an object, is dropped like a corrupt text.
    if (!decoded.is_array()) {
      { auto next = clear(); co_await std::move(next); }
      co_return;
    }
    QList<SavedCredential> list;
    for (const Json& element : decoded) {
      // The limit counts accepted entries, not elements: of four elements with the second refused
      // by fromJson, the other three are kept.
      if (list.size() >= kMaxEntries) break;
      if (auto entry = SavedCredential::fromJson(element)) list.append(*entry);
    }
    setEntries(std::move(list));
  } catch (...) {
    AppLogger::error(QStringLiteral("CredentialsStore.load failed"), std::current_exception());
  }
}

QCoro::Task<void> CredentialsStore::migrateLegacy() {
  QPointer<CredentialsStore> self(this);
  try {
    // Once the flag is set the old file is not opened again. Without local storage the migration
    // runs whenever load finds no entry.
    if (local_ && local_->readBool(QString::fromLatin1(kMigratedKey))) co_return;
    QCoro::Task<std::unique_ptr<PreferencesStore>> opening = openPreferences_();
    std::unique_ptr<PreferencesStore> prefs = co_await std::move(opening);
    if (!self || !prefs) co_return;
    const QString email = prefs->getString(QString::fromLatin1(kLegacyEmail)).value_or(QString());
    const QString password = prefs->getString(QString::fromLatin1(kLegacyPassword)).value_or(QString());
    // save comes before the removals below. If it throws, they are skipped and the flag stays
    // unset, so the old values remain for a later attempt.
    if (!email.isEmpty() && !password.isEmpty()) {
      QList<SavedCredential> list = entries_;
      list.append(SavedCredential{email, password});
      setEntries(std::move(list));
      { auto next = save(); co_await std::move(next); }
    }
    { auto next = prefs->remove(QString::fromLatin1(kLegacyEmail)); co_await std::move(next); }
    { auto next = prefs->remove(QString::fromLatin1(kLegacyPassword)); co_await std::move(next); }
    // Written last, and also when there was nothing to move, so an empty old file is not searched
    // again.
    if (local_) { auto next = local_->write(QString::fromLatin1(kMigratedKey), true); co_await std::move(next); }
  } catch (...) {
    AppLogger::warn(QStringLiteral("Legacy credential migration failed (non-fatal)"), std::current_exception());
  }
}

QCoro::Task<void> CredentialsStore::remember(QString email, QString password) {
  if (email.isEmpty() || password.isEmpty()) co_return;
  // The new entry goes first and an older one for the same e-mail is skipped. From [A, B, C],
  // remembering B gives [B, A, C], and remembering D gives [D, A, B], dropping C. E-mails are
  // compared exactly, including case.
  QList<SavedCredential> list;
  list.append(SavedCredential{email, password});
  for (const SavedCredential& entry : entries_)
    if (entry.email != email && list.size() < kMaxEntries) list.append(entry);
  setEntries(std::move(list));
  { auto next = save(); co_await std::move(next); }
}

QCoro::Task<void> CredentialsStore::forget(QString email) {
  QList<SavedCredential> list;
  for (const SavedCredential& entry : entries_)
    if (entry.email != email) list.append(entry);
  // Equal sizes mean that no entry matched, so the store is not written.
  if (list.size() == entries_.size()) co_return;
  setEntries(std::move(list));
  { auto next = save(); co_await std::move(next); }
}

// An empty list is stored as [] and the entry is kept, so the next load reads an empty array and
// does not start the migration.
QCoro::Task<void> CredentialsStore::save() {
  Json array = Json::array();
  for (const SavedCredential& entry : entries_) array.push_back(entry.toJson());
  { auto next = secure_->write(QString::fromLatin1(kEntryName), QString::fromStdString(array.dump())); co_await std::move(next); }
}

// Removes the stored entry only; the list in memory stays as it is.
QCoro::Task<void> CredentialsStore::clear() {
  try {
    { auto next = secure_->remove(QString::fromLatin1(kEntryName)); co_await std::move(next); }
  } catch (...) {
  }
}

}  // namespace vosk

/*
 * Forwards each call to the one SealedStore it shares and hands back that store's task unchanged,
 * so ordering, time limits and exceptions are the store's own. The token methods are the general
 * ones with the name fixed to auth_token: saveToken(t) and write("auth_token", t) reach the same
 * entry.
 */
#include "app/foundation/secure_storage.h"

namespace vosk {

QString SecureStorage::tokenName() { return QStringLiteral("auth_token"); }

SecureStorage::SecureStorage(std::shared_ptr<SealedStore> store) : store_(std::move(store)) {}

QCoro::Task<std::optional<QString>> SecureStorage::read(const QString& name) { return store_->read(name); }
QCoro::Task<void> SecureStorage::write(const QString& name, const QString& value) { return store_->write(name, value); }
QCoro::Task<void> SecureStorage::writeAll(const QList<std::pair<QString, QString>>& entries) {
  return store_->writeAll(entries);
}
QCoro::Task<void> SecureStorage::remove(const QString& name) { return store_->remove(name); }

QCoro::Task<std::optional<QString>> SecureStorage::readToken() { return store_->read(tokenName()); }
QCoro::Task<void> SecureStorage::saveToken(const QString& token) { return store_->write(tokenName(), token); }
QCoro::Task<void> SecureStorage::deleteToken() { return store_->remove(tokenName()); }

}  // namespace vosk

#pragma once
#include "app/foundation/sealed_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vosk {

// The application's secret store: a thin facade over SealedStore. Every operation fails only
// with StorageUnavailableException.
class SecureStorage {
 public:
  static QString tokenName();  // "auth_token"

  explicit SecureStorage(std::shared_ptr<SealedStore> store);

  QCoro::Task<std::optional<QString>> read(const QString& name);
  QCoro::Task<void> write(const QString& name, const QString& value);
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries);  // all or none
  QCoro::Task<void> remove(const QString& name);  // the "delete" operation

  QCoro::Task<std::optional<QString>> readToken();
  QCoro::Task<void> saveToken(const QString& token);
  QCoro::Task<void> deleteToken();

  SealedStore& sealedStore() const { return *store_; }

 private:
  std::shared_ptr<SealedStore> store_;
};

}  // namespace vosk

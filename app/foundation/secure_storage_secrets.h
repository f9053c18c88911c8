#pragma once
#include "app/foundation/secret_store.h"
#include "app/foundation/secure_storage.h"

namespace vosk {

// The sealed secure store seen through the SecretStore port (the session controller, the
// authorization stage and the device service hold the port, so that tests can script failures).
class SecureStorageSecrets final : public SecretStore {
 public:
  explicit SecureStorageSecrets(SecureStorage* storage) : storage_(storage) {}
  QCoro::Task<std::optional<QString>> read(const QString& name) override { return storage_->read(name); }
  QCoro::Task<void> write(const QString& name, const QString& value) override { return storage_->write(name, value); }
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries) override {
    return storage_->writeAll(entries);
  }
  QCoro::Task<void> remove(const QString& name) override { return storage_->remove(name); }

 private:
  SecureStorage* storage_;
};

}  // namespace vosk

#pragma once
#include "app/foundation/secret_store.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <stdexcept>

namespace vosk::test {

// An in-memory secret store whose reads, writes and deletes can be made to fail.
class MemorySecretStore : public SecretStore {
 public:
  QMap<QString, QString> values;
  int failReads = 0;         // the next n reads throw
  bool failWrites = false;   // writes and deletes throw
  bool failDeletes = false;  // deletes throw
  int reads = 0;

  QCoro::Task<std::optional<QString>> read(const QString& name) override {
    ++reads;
    if (failReads > 0) {
      --failReads;
      throw std::runtime_error("storage unavailable (read)");
    }
    if (!values.contains(name)) co_return std::nullopt;
    co_return values.value(name);
  }
  QCoro::Task<void> write(const QString& name, const QString& value) override {
    if (failWrites) throw std::runtime_error("storage unavailable (write)");
    values.insert(name, value);
    co_return;
  }
  QCoro::Task<void> remove(const QString& name) override {
    if (failWrites || failDeletes) throw std::runtime_error("storage unavailable (delete)");
    values.remove(name);
    co_return;
  }
};

}  // namespace vosk::test

#pragma once
#include "app/foundation/async_result.h"
#include "app/foundation/secret_store.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <optional>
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
  // While set, writes and deletes wait until the test answers it (a slow system store);
  // heldWrites counts those waiting.
  std::optional<AsyncResult<void>> writeGate;
  int heldWrites = 0;
  int batchWrites = 0;  // writeAll calls that stored their pairs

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
    const QString key = name;  // the caller's arguments may be gone once the gate opens
    const QString text = value;
    co_await held();
    values.insert(key, text);
  }
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries) override {
    if (failWrites) throw std::runtime_error("storage unavailable (write)");
    const QList<std::pair<QString, QString>> pairs = entries;
    co_await held();
    ++batchWrites;
    for (const auto& [key, text] : pairs) values.insert(key, text);
  }
  QCoro::Task<void> remove(const QString& name) override {
    if (failWrites || failDeletes) throw std::runtime_error("storage unavailable (delete)");
    const QString key = name;
    co_await held();
    values.remove(key);
  }

 private:
  QCoro::Task<void> held() {
    if (!writeGate) co_return;
    const AsyncResult<void> gate = *writeGate;
    ++heldWrites;
    co_await gate;
    --heldWrites;
  }
};

}  // namespace vosk::test

#pragma once
#include <QCoro/QCoroFwd>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace vosk {

// The sealed secret store as its users see it: read, write and delete texts by name.
// Every operation fails only with the store's own exception (storage unavailable).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(const QString& name) = 0;
  virtual QCoro::Task<void> write(const QString& name, const QString& value) = 0;
  // Writes every pair at once: the store then holds all of them, or after a failure or a crash
  // none (the values they replace).
  virtual QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries) = 0;
  virtual QCoro::Task<void> remove(const QString& name) = 0;
};

}  // namespace vosk

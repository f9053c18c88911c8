#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace vosk {

class LocalStorage;

// Local names for the account's devices, by device id, in `device.nicknames` (a JSON object of
// texts). Never sent to the service; an unreadable value counts as no nicknames.
class DeviceNicknames {
 public:
  static constexpr const char* kKey = "device.nicknames";

  explicit DeviceNicknames(LocalStorage* storage) : storage_(storage) {}

  QHash<QString, QString> read() const;
  std::optional<QString> lookup(const QString& deviceId) const;
  // Writes the whole map back and waits for the store; true when written.
  QCoro::Task<bool> write(QString deviceId, QString nickname);

 private:
  LocalStorage* storage_;
};

}  // namespace vosk

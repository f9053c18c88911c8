#pragma once
#include "app/service/device/device_identity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

class DeviceApiClient;
class DeviceService;

// Tells the service how a connect attempt ended (sealed and device-signed by hand). Transport
// failures are swallowed; a session-id-not-known reply costs one renewal and one more attempt.
class ConnectionReporter {
 public:
  static constexpr const char* kPath = "/api/v1/app/device/connection";

  struct Report {
    std::optional<qint64> serverId;
    QString result;   // "connected", "no_server", …
    QString routing;  // "smart" or "proxy"
    QString tunnel;   // "tun" or "systemProxy"
    QString region;   // "cn" or "global"
    std::optional<QString> stack;   // "dual", "v4" or "v6"
    std::optional<QString> reason;  // cut to 400 characters by the caller
  };

  explicit ConnectionReporter(DeviceService* devices);
  virtual ~ConnectionReporter() = default;
  // Does nothing while the device has no identity.
  virtual QCoro::Task<void> report(Report values);
  static QCoro::Task<void> send(DeviceApiClient* client, DeviceIdentity identity, Report values);

 private:
  DeviceService* devices_;
};

}  // namespace vosk

#pragma once
#include "app/service/device/device_environment.h"
#include "app/service/device/device_identity.h"
#include "app/service/transport/json_text.h"
#include "app/service/shared_task.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace vosk {

class CryptoService;
class DeviceApiClient;
class SecretStore;
class SessionService;

struct DeviceInfo {
  QString platform = QStringLiteral("windows");
  std::optional<QString> appVersion;
  std::optional<QString> appBuild;
  std::optional<QString> osVersion;   // at most 64 characters
  std::optional<QString> deviceName;  // at most 64 characters
};

struct HeartbeatResult {
  bool ok = false;
  std::optional<QString> countryOverride;
};

// This installation as the service knows it: the identity in the secret store, registration
// when there is none, secret rotation when the service rejects a signature, and the heartbeat.
// Registration and rotation are each shared by concurrent callers for 15 s from their start.
class DeviceService : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kShareWindowMs = 15'000;
  static constexpr const char* kIdKey = "app_device_id";
  static constexpr const char* kSecretKey = "app_device_secret";
  static constexpr const char* kSecretVerKey = "app_device_secret_ver";
  static constexpr const char* kRegisterPath = "/api/v1/app/device/register";
  static constexpr const char* kRefreshPath = "/api/v1/app/device/refresh";
  static constexpr const char* kHeartbeatPath = "/api/v1/app/device/heartbeat";

  DeviceService(SecretStore* store, DeviceApiClient* client, CryptoService* crypto,
                DeviceEnvironment environment = DeviceEnvironment::platformDefaults(), QObject* parent = nullptr);

  const std::optional<DeviceIdentity>& identity() const { return identity_; }
  std::optional<qint64> lastSignedRequestAt() const { return lastSignedRequestAt_; }
  void markSignedRequest();
  DeviceEnvironment& environment() { return env_; }

  QCoro::Task<void> loadIdentity();
  QCoro::Task<DeviceIdentity> ensureIdentity();
  QCoro::Task<DeviceIdentity> registerNow();
  QCoro::Task<DeviceIdentity> registerDevice(DeviceApiClient* client, std::optional<QString> appVersion,
                                             std::optional<QString> channel, std::optional<QString> country,
                                             std::optional<QString> deviceName, Json meta,
                                             std::optional<QString> osVersion);
  QCoro::Task<void> persist(DeviceIdentity identity);
  QCoro::Task<void> clearIdentity();
  // Replaces the secret. A caller whose failed request was signed with an older secret version
  // than the current one passes it as signedWithVersion: the secret was already replaced since,
  // so no second rotation is made.
  QCoro::Task<DeviceIdentity> rotateSecret(std::optional<qint64> signedWithVersion = std::nullopt);
  QCoro::Task<DeviceIdentity> refreshRequest(DeviceApiClient* client, DeviceIdentity current);

  DeviceInfo deviceInfo() const;
  Json collectMeta(const DeviceInfo& info) const;
  static std::optional<QString> trimTo(const std::optional<QString>& text, int n);

  // Tells the service the installation is alive; applies a country the reply asks for.
  QCoro::Task<std::optional<HeartbeatResult>> heartbeat(std::optional<QString> country);

  DeviceApiClient* client() const;

 private:
  QCoro::Task<DeviceIdentity> rotateNow();

  SecretStore* store_;
  QPointer<DeviceApiClient> client_;
  CryptoService* crypto_;
  DeviceEnvironment env_;
  std::optional<DeviceIdentity> identity_;
  std::optional<qint64> lastSignedRequestAt_;
  std::shared_ptr<SharedTask<DeviceIdentity>> pendingRegistration_;
  qint64 registrationStartedMono_ = 0;
  qint64 registrationStartedAtMs_ = 0;
  std::shared_ptr<SharedTask<DeviceIdentity>> pendingRotation_;
  qint64 rotationStartedMono_ = 0;
};

}  // namespace vosk

#pragma once
#include "app/service/transport/api_client.h"
#include "app/service/data/connection_reporter.h"
#include "app/service/session/crypto_service.h"
#include "app/service/device/device_api.h"
#include "app/service/device/device_api_client.h"
#include "app/service/device/device_environment.h"
#include "app/service/device/device_service.h"
#include "app/service/session/handshake_client.h"
#include "app/service/session/handshake_keys.h"
#include "app/service/session/session_service.h"

#include <functional>
#include <memory>

namespace vosk {

class EndpointConfig;
class SecretStore;
class ServiceRegistry;

// The service client's transport assembled in dependency order: crypto, handshake client,
// session, device client, device service, then the main client with its five interceptors and
// the device API over it. The initial binding registers the same objects one by one; tests,
// the benchmark and the run command's tools build it whole.
class ServiceStack {
 public:
  struct Options {
    QString apiBase;  // empty: AppConfig's API base (reading it before AppConfig.init throws StateError)
    HandshakeKeys keys = HandshakeKeys::fromBuildSettings();
    SecretStore* secureStorage = nullptr;
    std::function<void()> onUnauthorized;
    DeviceEnvironment environment = DeviceEnvironment::platformDefaults();
    // Endpoint discovery, when the caller has one: registered with the rest, and its recovery
    // installed so that counted network failures re-resolve or rescue the API base. isOffline
    // is the network monitor's offline flag (none: never offline).
    EndpointConfig* endpoints = nullptr;
    std::function<bool()> isOffline;
  };

  explicit ServiceStack(Options options);
  ~ServiceStack();

  CryptoService& crypto() { return *crypto_; }
  HandshakeClient& handshakeClient() { return *handshake_; }
  SessionService& sessions() { return *sessions_; }
  DeviceApiClient& deviceClient() { return *deviceClient_; }
  DeviceService& devices() { return *devices_; }
  ApiClient& api() { return *api_; }
  DeviceApi& deviceApi() { return *deviceApi_; }
  ConnectionReporter& reporter() { return *reporter_; }

  // The main client with the five stages of the chain; the envelope stage retries through it.
  static std::unique_ptr<ApiClient> buildApiClient(const QString& apiBase, SecretStore* secureStorage,
                                                   std::function<void()> onUnauthorized, SessionService* sessions,
                                                   DeviceService* devices);

  // Registers (without handing over ownership) every object under its type, and the device
  // API under the port the session controller's logout uses.
  void registerIn(ServiceRegistry& registry);
  void unregisterFrom(ServiceRegistry& registry);

 private:
  std::unique_ptr<CryptoService> crypto_;
  std::unique_ptr<HandshakeClient> handshake_;
  std::unique_ptr<SessionService> sessions_;
  std::unique_ptr<DeviceApiClient> deviceClient_;
  std::unique_ptr<DeviceService> devices_;
  std::unique_ptr<ApiClient> api_;
  std::unique_ptr<DeviceApi> deviceApi_;
  std::unique_ptr<ConnectionReporter> reporter_;
  EndpointConfig* endpoints_ = nullptr;
  std::function<bool()> isOffline_;
};

}  // namespace vosk

/*
 * Builds the service layer's objects, owns them and offers them to the registry. Each is wired to
 * earlier ones through raw pointers, so construction runs from crypto and handshake up to the API
 * client and the reporter, and destruction runs the other way. Use goes in a fixed order:
 * construct, registerIn, unregisterFrom, destroy. The endpoint configuration comes from outside
 * and is registered but not released here.
 */
#include "app/service/service_stack.h"

#include "app/foundation/app_config.h"
#include "app/foundation/service_registry.h"
#include "app/service/transport/auth_interceptor.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/session/envelope_interceptor.h"
#include "app/service/transport/error_interceptor.h"
#include "app/service/transport/reporter_http_integration.h"

namespace vosk {

// The storage, session and device pointers are borrowed and must outlive the returned client.
// Interceptors are added in a deliberate sequence; keep it when adding one.
std::unique_ptr<ApiClient> ServiceStack::buildApiClient(const QString& apiBase, SecretStore* secureStorage,
                                                        std::function<void()> onUnauthorized, SessionService* sessions,
                                                        DeviceService* devices) {
  auto api = std::make_unique<ApiClient>(apiBase);
  api->addInterceptor(std::make_unique<AuthInterceptor>(secureStorage, std::move(onUnauthorized)));
  auto envelope = std::make_unique<EnvelopeInterceptor>(sessions, devices);
  // The envelope interceptor needs the client that is about to own it, so it gets a plain pointer;
  // an owning one would form a cycle.
  envelope->setClient(api.get());
  api->addInterceptor(std::move(envelope));
  api->addInterceptor(std::make_unique<PassThroughInterceptor>());
  api->addInterceptor(std::make_unique<ErrorInterceptor>());
  api->addInterceptor(std::make_unique<EndpointHealthInterceptor>());
  // Only the main client's requests go into error reports; the handshake and device clients
  // stay out of them.
  ReporterHttpIntegration::attach(api->http());
  return api;
}

ServiceStack::ServiceStack(Options o) {
  // Must come before the clients are made, because the handshake, device and main clients all take
  // this address.
  if (o.apiBase.isEmpty()) o.apiBase = AppConfig::apiBase();
  crypto_ = std::make_unique<CryptoService>();
  handshake_ = std::make_unique<HandshakeClient>(o.apiBase, o.keys);
  sessions_ = std::make_unique<SessionService>(handshake_.get(), crypto_.get());
  deviceClient_ = std::make_unique<DeviceApiClient>(o.apiBase, sessions_.get(), crypto_.get());
  devices_ = std::make_unique<DeviceService>(o.secureStorage, deviceClient_.get(), crypto_.get(), std::move(o.environment));
  // The callback is moved out of the options, so o.onUnauthorized must not be used after this
  // line.
  api_ = buildApiClient(o.apiBase, o.secureStorage, std::move(o.onUnauthorized), sessions_.get(), devices_.get());
  deviceApi_ = std::make_unique<DeviceApi>(api_.get());
  reporter_ = std::make_unique<ConnectionReporter>(devices_.get());
  endpoints_ = o.endpoints;
  isOffline_ = std::move(o.isOffline);
}

// Released in reverse order of construction, so that no object outlives one whose raw pointer it
// was given. A new member needs its place both here and in the constructor.
ServiceStack::~ServiceStack() {
  reporter_.reset();
  deviceApi_.reset();
  api_.reset();
  devices_.reset();
  deviceClient_.reset();
  sessions_.reset();
  handshake_.reset();
  crypto_.reset();
}

// The registry receives plain pointers while ownership stays with the stack, so the stack must
// live until unregisterFrom has run.
void ServiceStack::registerIn(ServiceRegistry& registry) {
  registry.putExternal<CryptoService>(crypto_.get());
  registry.putExternal<HandshakeClient>(handshake_.get());
  registry.putExternal<SessionService>(sessions_.get());
  registry.putExternal<DeviceApiClient>(deviceClient_.get());
  registry.putExternal<DeviceService>(devices_.get());
  registry.putExternal<ApiClient>(api_.get());
  registry.putExternal<DeviceApi>(deviceApi_.get());
  // The same object as DeviceApi, registered a second time under its port type; each entry needs
  // its own removal.
  registry.putExternal<DeviceLogoutPort>(deviceApi_.get());
  registry.putExternal<ConnectionReporter>(reporter_.get());
  if (endpoints_) {
    registry.putExternal<EndpointConfig>(endpoints_);
    // Recovery is installed only when endpoints were supplied, and unregisterFrom undoes it under
    // the same condition.
    endpoints_->installRecovery(isOffline_);
  }
}

// Undoes registerIn in reverse: recovery is switched off first, while the services are still
// registered, and the entries go from the last registered to the first.
void ServiceStack::unregisterFrom(ServiceRegistry& registry) {
  if (endpoints_) {
    endpoints_->uninstallRecovery();
    registry.remove<EndpointConfig>();
  }
  registry.remove<ConnectionReporter>();
  registry.remove<DeviceLogoutPort>();
  registry.remove<DeviceApi>();
  registry.remove<ApiClient>();
  registry.remove<DeviceService>();
  registry.remove<DeviceApiClient>();
  registry.remove<SessionService>();
  registry.remove<HandshakeClient>();
  registry.remove<CryptoService>();
}

}  // namespace vosk

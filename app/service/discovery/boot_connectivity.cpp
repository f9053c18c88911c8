/*
 * Brings up the session and then the device identity at boot, retrying while the failures are
 * network ones. connectWithRetry() drives the rest: quick retries move to another endpoint through
 * failover() in production, and being offline or running out of quick attempts leads to
 * waitForNetwork(). A changed endpoint goes to the app configuration and to the clients alike.
 * This object may be destroyed during a suspension, so the coroutines check a guarded pointer
 * before touching members again.
 */
#include "app/service/discovery/boot_connectivity.h"

#include "app/foundation/app_config.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/boot_report.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/network_monitor.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/api_exception.h"
#include "app/foundation/service_registry.h"
#include "app/service/discovery/boot_endpoints_adapter.h"
#include "app/service/device/device_api_client.h"
#include "app/service/device/device_service.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/session/handshake_client.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/transport/service_error_classes.h"
#include "app/service/service_log.h"
#include "app/service/session/session_service.h"

namespace vosk {
namespace {

QString describe(const std::exception_ptr& error) { return AppLogger::describe(error); }

}  // namespace

BootConnectivity::Services BootConnectivity::Services::fromRegistry(ServiceRegistry& registry) {
  Services s;
  s.sessions = registry.find<SessionService>();
  s.devices = registry.find<DeviceService>();
  s.prober = registry.find<NetworkStackProber>();
  s.api = registry.find<ApiClient>();
  s.handshake = registry.find<HandshakeClient>();
  s.deviceClient = registry.find<DeviceApiClient>();
  if (auto* config = registry.find<EndpointConfig>()) {
    // The holder owns the adapter and the raw pointer only refers to it, so both have to be copied
    // together.
    s.endpointsHolder = std::make_shared<BootEndpointsAdapter>(config);
    s.endpoints = s.endpointsHolder.get();
  }
  return s;
}

BootConnectivity::BootConnectivity(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
  // A check supplied by the caller is kept; the network monitor is only the default.
  if (!s_.offline) s_.offline = [] { return NetworkMonitor::registeredOffline(); };
}

bool BootConnectivity::isNetworkFailure(const std::exception_ptr& error) {
  // The same rule as the boot's failure handling: the network classes, less API failures that
  // carry a service error code. The classifier needs to know the service client's types.
  registerServiceErrorClasses();
  return BootReport::isNetworkFailure(error) && !ErrorClassifier::classify(error).errorCode;
}

bool BootConnectivity::production() const {
  try {
    return AppConfig::isProd();
  } catch (...) {
    // An unreadable configuration counts as not production, which leaves the endpoint unchanged
    // between retries.
    return false;
  }
}

bool BootConnectivity::isOffline() const {
  try {
    return s_.offline && s_.offline();
  } catch (...) {
    // A check that throws counts as online, so the quick retries go on.
    return false;
  }
}

void BootConnectivity::dropSession() {
  if (s_.sessions) s_.sessions->dropSession();
}

void BootConnectivity::applyApiBase(const QString& url) {
  // Configuration and clients move together; otherwise session and device calls could go to
  // different hosts.
  AppConfig::setApiBase(url);
  if (s_.api) s_.api->setBaseUrl(url);
  if (s_.handshake) s_.handshake->setBaseUrl(url);
  if (s_.deviceClient) s_.deviceClient->setBaseUrl(url);
}

QCoro::Task<void> BootConnectivity::resolveEndpoint() {
  QPointer<BootConnectivity> self(this);
  BootEndpoints* endpoints = s_.endpoints;
  if (!endpoints) co_return;
  setStatus("boot.resolvingEndpoint");
  QString url = co_await endpoints->reResolve();
  if (!self) co_return;
  if (!endpoints->verified()) {
    setStatus("boot.rescuing");
    const std::optional<QString> rescued = co_await endpoints->rescue();
    if (!self) co_return;
    // When the rescue finds nothing, the unverified address from reResolve() is still applied.
    if (rescued) url = *rescued;
  }
  AppConfig::setApiBase(url);
  ServiceLog::info(QStringLiteral("endpoint resolved: %1 (verified=%2)")
                      .arg(url, endpoints->verified() ? QStringLiteral("true") : QStringLiteral("false")));
  // The clients follow the resolver, which a rescue may have replaced.
  if (const auto base = endpoints->resolverBaseUrl()) {
    if (s_.api) s_.api->setBaseUrl(*base);
    if (s_.handshake) s_.handshake->setBaseUrl(*base);
    if (s_.deviceClient) s_.deviceClient->setBaseUrl(*base);
  }
}

QCoro::Task<void> BootConnectivity::failover(std::shared_ptr<QStringList> tried) {
  QPointer<BootConnectivity> self(this);
  // The base in use has just failed, so it is recorded before choosing. With A in use and
  // candidates A, B and C, the first call picks B and the next one C; once all are recorded, the
  // endpoint is resolved again.
  tried->append(AppConfig::apiBase());
  if (s_.endpoints) {
    for (const QString& candidate : s_.endpoints->resolvedCandidates()) {
      if (tried->contains(candidate)) continue;
      applyApiBase(candidate);
      ServiceLog::info(QStringLiteral("boot connect failover → %1").arg(candidate));
      co_return;
    }
  }
  try {
    co_await resolveEndpoint();
  } catch (...) {
    // The error stops here, so the caller still sleeps and retries with the base it has.
    if (self) ServiceLog::warn(QStringLiteral("boot re-resolve failed: %1").arg(describe(std::current_exception())));
  }
}

QCoro::Task<void> BootConnectivity::connectWithRetry() {
  QPointer<BootConnectivity> self(this);
  // One list serves all attempts of this call, which keeps failover() from returning to a base
  // that already failed.
  auto tried = std::make_shared<QStringList>();
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      setStatus("boot.connecting");
      // The session comes first. A missing service is skipped, and with neither present the
      // connect succeeds at once.
      if (s_.sessions) co_await s_.sessions->ensureSession();
      if (!self) co_return;
      setStatus("boot.preparingDevice");
      if (s_.devices) co_await s_.devices->ensureIdentity();
      co_return;
    } catch (...) {
      // co_await is not allowed inside a catch block, so the error is carried out and handled
      // below.
      failure = std::current_exception();
    }
    if (!self) std::rethrow_exception(failure);
    // Repeating cannot cure other errors, so they go to the caller unchanged.
    if (!isNetworkFailure(failure)) std::rethrow_exception(failure);

    // The wait can succeed only once per object, which bounds the loop: a network failure that
    // comes back here afterwards is rethrown. A wait spent early, while offline at attempt 1,
    // still leaves the remaining quick attempts usable.
    if (isOffline() || attempt > kQuickAttempts) {
      const bool back = co_await waitForNetwork();
      if (!self) std::rethrow_exception(failure);
      if (!back) std::rethrow_exception(failure);
      // The next attempt has to build a new session, since the old one may belong to the endpoint
      // being left.
      dropSession();
      if (production() && s_.endpoints) {
        try {
          co_await resolveEndpoint();
        } catch (...) {
          ServiceLog::warn(QStringLiteral("boot post-wait re-resolve failed: %1").arg(describe(std::current_exception())));
        }
        if (!self) std::rethrow_exception(failure);
      }
    } else {
      ServiceLog::warn(QStringLiteral("boot connect attempt %1/4 failed, retrying: %2").arg(attempt).arg(describe(failure)));
      dropSession();
      if (production() && s_.endpoints) {
        co_await failover(tried);
        if (!self) std::rethrow_exception(failure);
      }
      // The pause grows with the attempt: one step after the first, three after the third.
      co_await Clock::instance().sleep(attempt * kRetryStepMs);
      if (!self) std::rethrow_exception(failure);
    }
  }
}

QCoro::Task<bool> BootConnectivity::waitForNetwork() {
  QPointer<BootConnectivity> self(this);
  if (networkWaitDone_) co_return false;
  // Set before the first suspension, so a second call gets false even while the first is still
  // waiting.
  networkWaitDone_ = true;
  setStatus("boot.waitingNetwork");
  ServiceLog::info(QStringLiteral("boot: waiting for network (cap 12s)"));
  Clock& clock = Clock::instance();
  // Monotonic time keeps the cap unaffected by changes to the system clock.
  const qint64 deadline = clock.monotonicMs() + kNetworkWaitMs;
  QPointer<NetworkStackProber> prober(s_.prober);
  // The deadline is checked only between probes, so a probe begun just before it may finish later
  // and still count. Without a prober the answer is false straight away, and the caller rethrows
  // its failure.
  while (prober && clock.monotonicMs() < deadline) {
    co_await prober->probe();
    if (!self || !prober) co_return false;
    if (prober->anyReachable()) {
      ServiceLog::info(QStringLiteral("boot: network reachable, resuming"));
      co_return true;
    }
    co_await clock.sleep(kNetworkRecheckMs);
    if (!self) co_return false;
  }
  ServiceLog::warn(QStringLiteral("boot: network wait timed out"));
  co_return false;
}

}  // namespace vosk

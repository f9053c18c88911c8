#pragma once
#include "app/foundation/clock_check.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class ApiClient;
class DeviceApiClient;
class DeviceService;
class HandshakeClient;
class NetworkStackProber;
class ServiceRegistry;
class SessionService;

// What the boot needs of the endpoint configuration: re-resolution by the hello race, the rescue
// configuration, and what the current resolver verified.
class BootEndpoints {
 public:
  virtual ~BootEndpoints() = default;
  // A base URL from the current resolver's race. Throws when resolution fails.
  virtual QCoro::Task<QString> reResolve() = 0;
  // A base URL from the rescue configuration (which replaces the resolver), or none.
  virtual QCoro::Task<std::optional<QString>> rescue() = 0;
  // Whether a candidate answered the current resolver's hello.
  virtual bool verified() const = 0;
  // The candidate base URLs the current resolver's race verified, in their order.
  virtual QStringList resolvedCandidates() const = 0;
  // The current resolver's base URL, when it has one.
  virtual std::optional<QString> resolverBaseUrl() const = 0;
};

// The network steps of the boot run: resolving the service endpoint (with the rescue when no
// candidate answered), opening the sealed session and the device identity with quick retries and
// failover between verified candidates, one network wait per run, and the clock check. Status
// keys go out through statusChanged for the splash screen.
class BootConnectivity : public QObject {
  Q_OBJECT
 public:
  static constexpr int kQuickAttempts = 3;         // failures before the network wait
  static constexpr qint64 kRetryStepMs = 300;      // attempt j waits j × 300 ms
  static constexpr qint64 kNetworkWaitMs = 12'000;
  static constexpr qint64 kNetworkRecheckMs = 1'000;

  struct Services {
    SessionService* sessions = nullptr;
    DeviceService* devices = nullptr;
    NetworkStackProber* prober = nullptr;  // none: the network wait gives up at once
    ApiClient* api = nullptr;
    HandshakeClient* handshake = nullptr;
    DeviceApiClient* deviceClient = nullptr;
    // The endpoint configuration; none when it is not registered (never resolves or fails over).
    BootEndpoints* endpoints = nullptr;
    // The network monitor's offline flag; default: the registered monitor's.
    std::function<bool()> offline;
    // Keeps an endpoints view made for these services alive.
    std::shared_ptr<BootEndpoints> endpointsHolder;

    // The registered services; the endpoint configuration when one is registered.
    static Services fromRegistry(ServiceRegistry& registry);
  };

  explicit BootConnectivity(Services services, QObject* parent = nullptr);

  // Starts a boot run: the network wait is available again.
  void beginRun() { networkWaitDone_ = false; }
  bool networkWaitDone() const { return networkWaitDone_; }

  QCoro::Task<void> resolveEndpoint();
  // AppConfig's API base and the three clients' base URL.
  void applyApiBase(const QString& url);
  // Moves to the next verified candidate not tried yet, else resolves again. Never fails.
  QCoro::Task<void> failover(std::shared_ptr<QStringList> tried);
  // Session and device identity, retried; fails with the last failure when it gives up.
  QCoro::Task<void> connectWithRetry();
  // Waits (once per run, up to 12 s) until a probe reaches the internet.
  QCoro::Task<bool> waitForNetwork();
  bool isOffline() const;
  // Started by the boot and not awaited.
  static QCoro::Task<TimeSyncResult> syncClock() { return ClockCheck::syncClock(); }

  // Network failures: an API failure without a service error code, a transport error of the
  // HTTP client, a socket error and a time-out. Everything else is not retried.
  static bool isNetworkFailure(const std::exception_ptr& error);

 signals:
  void statusChanged(const QString& key);

 private:
  bool production() const;
  void dropSession();
  void setStatus(const char* key) { emit statusChanged(QString::fromLatin1(key)); }

  Services s_;
  bool networkWaitDone_ = false;
};

}  // namespace vosk

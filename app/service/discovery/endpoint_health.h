#pragma once
#include "app/service/transport/transport_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

class EndpointConfig;

// Counts network failures of API requests; at the third counted failure it asks the endpoint
// recovery to find a better base URL. Also the one judgement of "is this a network failure"
// shared by the error mapping and the handshake.
class EndpointHealth {
 public:
  static EndpointHealth& instance();

  static bool isNetworkFailure(const TransportError& error);
  // Whether the failure is of a kind the counter counts.
  static bool isCounted(const TransportError& error);

  void recordFailure(const TransportError& error);
  void resetCount() { failureCount_ = 0; }
  int failureCount() const { return failureCount_; }

  // The recovery started (never awaited) from the third counted failure on; installed by the
  // endpoint configuration. Without one nothing is started.
  using Recovery = std::function<QCoro::Task<void>()>;
  void setRecovery(Recovery recovery) { recovery_ = std::move(recovery); }

  // Installs recover() over config as the recovery (EndpointConfig::installRecovery calls this).
  // isOffline: the network monitor's offline flag, when there is a monitor.
  void installRecovery(EndpointConfig* config, std::function<bool()> isOffline);
  // Removes the recovery when it is the one installed for config.
  void uninstallRecovery(EndpointConfig* config);

  // Re-resolves, then falls back to the rescue configuration: one at a time, at most once per
  // 30 s, in production builds only and never while offline. Never throws.
  QCoro::Task<void> recover();
  static constexpr qint64 kRecoveryGapMs = 30'000;

  bool recovering() const { return recovering_; }
  std::optional<qint64> lastRecoveryAtMs() const { return lastRecoveryAtMs_; }  // monotonic
  // The current resolver's verified flag (false without an installed configuration).
  bool helloVerified() const;

  // Moves the API base (AppConfig first, which throws StateError before AppConfig.init): the three HTTP clients found in the service registry follow (requests
  // under way keep their base), and the current session is dropped so that the next sealed
  // request handshakes with the new endpoint.
  static void applyApiBase(const QString& url);

  void resetForTest() {
    failureCount_ = 0;
    recovery_ = {};
    config_ = nullptr;
    isOffline_ = {};
    recovering_ = false;
    lastRecoveryAtMs_.reset();
  }

 private:
  int failureCount_ = 0;
  Recovery recovery_;
  EndpointConfig* config_ = nullptr;  // uninstalled by its destructor
  std::function<bool()> isOffline_;
  bool recovering_ = false;
  std::optional<qint64> lastRecoveryAtMs_;
};

}  // namespace vosk

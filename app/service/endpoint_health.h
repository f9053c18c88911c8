#pragma once
#include "app/service/transport_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace vosk {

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

  // Moves the API base (AppConfig first, which throws StateError before AppConfig.init): the three HTTP clients found in the service registry follow (requests
  // under way keep their base), and the current session is dropped so that the next sealed
  // request handshakes with the new endpoint.
  static void applyApiBase(const QString& url);

  void resetForTest() {
    failureCount_ = 0;
    recovery_ = {};
  }

 private:
  int failureCount_ = 0;
  Recovery recovery_;
};

}  // namespace vosk

#pragma once
#include "app/foundation/clock.h"
#include "app/service/transport/http_request.h"
#include "app/service/transport/transport_error.h"

#include <functional>
#include <optional>

namespace vosk {

// The three time limits of one HTTP exchange, each with its own timer on the application clock:
// connecting (until the connection, with TLS when asked, stands), sending (until the request is
// written) and receiving (until the first reply bytes, then between reply chunks). The HTTP layer
// underneath has a single transfer time-out only, which cannot tell the phases apart.
class TransferWatch {
 public:
  enum class Phase { idle, connecting, sending, receiving, done };
  using OnTimeout = std::function<void(TransportErrorKind)>;

  TransferWatch(Clock& clock, HttpTimeouts timeouts, QObject* context, OnTimeout onTimeout);
  ~TransferWatch();

  void start();
  void connected();  // the connection stands; sending begins
  void sent();       // the whole request was written; waiting for the reply
  void received();   // reply bytes arrived
  void finish();

  Phase phase() const { return phase_; }
  std::optional<TransportErrorKind> fired() const { return fired_; }

 private:
  void arm(qint64 ms, TransportErrorKind kind);
  Clock& clock_;
  HttpTimeouts timeouts_;
  QObject* context_;
  OnTimeout onTimeout_;
  Phase phase_ = Phase::idle;
  TimerHandle timer_;
  std::optional<TransportErrorKind> fired_;
};

}  // namespace vosk

#pragma once
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"

namespace vosk {

// Failures of the hand-built device calls.
class DeviceErrors {
 public:
  // The reply's message, else the transport's, else "device request failed"; no error code.
  static ApiException fromTransport(const TransportError& error);
};

}  // namespace vosk
